// The order in which threads get a lock that they asked for one after
// another. A holder keeps the lock while three more threads queue for it, one
// at a time; then it lets go and at once asks again, as a thread that sends
// commands in a loop does. A lock that hands over in arrival order serves the
// holder (0), then 1, 2, 3, and the holder again last; a lock that lets the
// holder take it straight back serves the holder twice first.
//
// A thread counts as queued once the lock counts it among its waiters
// (FairMutex::Waiting), so the arrival order is known without timing anything.
//
//   HandOverProbe probe;
//   std::vector<int> order = probe.Run([&](int who) {
//       std::lock_guard<kv::FairMutex> hold(lock);
//       probe.InsideLock();
//   }, [&] { return lock.Waiting(); });
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kvtest {

// Waits until waiting() counts n threads; false (with the test failed) when
// it does not within half a minute, which only a lock that never queues
// would cause.
inline bool WaitUntilQueued(const std::function<std::size_t()>& waiting, std::size_t n)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waiting() < n) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "only " << waiting() << " of " << n << " threads queued for the lock";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

class HandOverProbe {
public:
    static constexpr int kQueued = 3;

    // Called by take() while it holds the lock.
    void InsideLock()
    {
        const int who = Who();
        std::unique_lock<std::mutex> guard(mutex_);
        order_.push_back(who);
        if (who == 0 && !released_) {
            holderInside_ = true;
            changed_.notify_all();
            changed_.wait(guard, [&] { return released_; });
        }
    }

    // Runs the case with take(who), which takes the lock, calls InsideLock
    // and lets go, on thread who (0 the holder); waiting() counts the threads
    // queued for the lock. The threads in the order they held the lock.
    std::vector<int> Run(const std::function<void(int who)>& take, const std::function<std::size_t()>& waiting)
    {
        std::thread holder([&] {
            Who() = 0;
            take(0);
            take(0);
        });
        {
            std::unique_lock<std::mutex> guard(mutex_);
            changed_.wait(guard, [&] { return holderInside_; });
        }
        std::vector<std::thread> queued;
        for (int i = 1; i <= kQueued; ++i) {
            queued.emplace_back([&, i] {
                Who() = i;
                take(i);
            });
            WaitUntilQueued(waiting, static_cast<std::size_t>(i));
        }
        {
            std::lock_guard<std::mutex> guard(mutex_);
            released_ = true;
            changed_.notify_all();
        }
        holder.join();
        for (std::thread& thread : queued)
            thread.join();
        std::lock_guard<std::mutex> guard(mutex_);
        return order_;
    }

private:
    static int& Who()
    {
        thread_local int who = -1;
        return who;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool holderInside_ = false;
    bool released_ = false;
    std::vector<int> order_;
};

}  // namespace kvtest
