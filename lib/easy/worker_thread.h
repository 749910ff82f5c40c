// Detached worker threads of the easy API, and values that each thread owns
// (POSIX threads: the one file that knows them).
#pragma once

#include <cstddef>
#include <functional>

namespace kv::easy {

constexpr std::size_t kWorkerStackSize = 1048576;

// Starts work on a detached thread with the given stack size. False when the
// thread could not be started: the work is then destroyed here, not run.
bool StartDetachedWorker(std::function<void()> work, std::size_t stackSize = kWorkerStackSize);

// Workers started here that have not finished their work yet.
int RunningWorkers();

// A value of each thread, destroyed when its thread ends. Unlike a
// thread_local with a destructor, whose first use makes the runtime register
// it and abort the process when that finds no memory, a value that cannot be
// kept here is a failure the caller sees.
class PerThreadSlot {
public:
    explicit PerThreadSlot(void (*destroy)(void*));
    PerThreadSlot(const PerThreadSlot&) = delete;
    PerThreadSlot& operator=(const PerThreadSlot&) = delete;

    // The calling thread's value, or null before it has one.
    void* Get() const;
    // Gives the calling thread its value; false when it cannot be kept (the
    // value stays the caller's).
    bool Set(void* value);

private:
    unsigned key_ = 0;
    bool made_ = false;
};

}  // namespace kv::easy
