// A recursive mutex that hands itself over in the order the threads asked for
// it. The JSON interface's requests and the easy API's commands hold their
// lock for a whole exchange with a register; a plain mutex lets the thread
// that lets go take it straight back before the woken waiter runs, so one
// thread that sends in a loop can starve the others for seconds. Here a
// release gives the lock to the longest waiter at once, so a wait is bounded
// by the holds queued ahead of it. The price is one thread wake-up on the
// way to each contended hold: a tenth of a millisecond or so, against the
// tens of milliseconds of a register's answer.
//
// Lockable, so std::lock_guard and std::unique_lock take it. The thread that
// holds it may take it again and releases it as often as it took it. Taking it
// allocates nothing, so it never throws where a plain mutex would not. A
// thread cancelled while it waits leaves the queue as it unwinds (and passes
// the lock on, should it have been handed over just then), so the lock is
// never handed to a thread that is gone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace kv {

class FairMutex {
public:
    FairMutex() = default;
    FairMutex(const FairMutex&) = delete;
    FairMutex& operator=(const FairMutex&) = delete;

    // Waits behind every thread that asked before.
    void lock();
    // Takes it when it is free (no holder, so nobody queued) or already this
    // thread's; never passes a queued thread.
    bool try_lock();
    // The last release hands it to the first queued thread, if any.
    void unlock();

    // Threads queued for it now: the order in which they arrive is known
    // without timing anything.
    std::size_t Waiting() const;

private:
    // A queued thread, on that thread's stack until the lock is handed to it.
    struct Waiter {
        std::thread::id thread;
        std::condition_variable handedOver;
        Waiter* next = nullptr;
    };

    // Gives the lock to the first queued thread, or frees it; under state_.
    void HandOver();
    // Takes a waiter out of the queue; under state_.
    void Leave(const Waiter& waiter);

    mutable std::mutex state_;
    std::thread::id owner_;  // none while free; set to the next owner on a hand-over
    unsigned depth_ = 0;
    Waiter* first_ = nullptr;  // oldest first
    Waiter* last_ = nullptr;
};

}  // namespace kv
