// The router has one reply slot for the whole process, so the synchronous
// requests of this layer (commands, fetched messages, the daemon version) and
// the commands posted without waiting run one at a time under one lock, which
// goes to the waiting requests in the order they came.
//
// Lock order, outermost first: the easy API's mutex, then this lock, then the
// daemon's own locks (their order is written in kv_daemon.h).
//
// The daemon calls the application's callbacks while it holds its locks, and
// a command run from inside a callback runs inside the request that raised
// it. Waiting for this lock there could deadlock, and taking it again would
// hand the inner request the outer one's reply, so inside a callback a
// request takes the lock only when it is free and is refused otherwise.
#pragma once

#include <cstddef>

namespace kv {

class RequestGuard {
public:
    RequestGuard();
    ~RequestGuard();
    RequestGuard(const RequestGuard&) = delete;
    RequestGuard& operator=(const RequestGuard&) = delete;

    // False when the request must be refused.
    explicit operator bool() const { return owns_; }

private:
    bool owns_ = false;
};

// Requests waiting for the lock now.
std::size_t RequestsWaiting();

// Marks the calling thread as running an application callback for its lifetime.
class CallbackScope {
public:
    CallbackScope();
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

}  // namespace kv
