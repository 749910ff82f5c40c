// The order in which threads get a lock that they asked for one after
// another. A holder keeps the lock while three more threads queue for it, one
// at a time; then it lets go and at once asks again, as a thread that sends
// commands in a loop does. A lock that hands over in arrival order serves the
// holder (0), then 1, 2, 3, and the holder again last; a lock that lets the
// holder take it straight back serves the holder twice first.
//
// A thread counts as queued once it sleeps in the kernel (in a futex wait)
// after it asked: that is where a lock() that cannot go on waits, so the
// arrival order is known without timing anything (Linux: /proc).
//
//   HandOverProbe probe;
//   std::vector<int> order = probe.Run([&](int who) {
//       std::lock_guard<LockUnderTest> hold(lock);
//       probe.InsideLock();
//   });
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kvtest {

// The first line of a file of /proc, "" when it cannot be read.
inline std::string ProcLine(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Whether the thread of this process sleeps in a futex wait.
inline bool AsleepInFutex(pid_t tid)
{
    const std::string task = "/proc/self/task/" + std::to_string(tid) + "/";
    const std::string stat = ProcLine(task + "stat");
    const std::size_t name = stat.rfind(')');  // the command name may hold blanks and parentheses
    if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'S')
        return false;
    const std::string call = ProcLine(task + "syscall");
    return !call.empty() && std::atol(call.c_str()) == SYS_futex;
}

// The calling thread's id in the kernel, as /proc names it.
inline pid_t KernelThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Waits until the thread sleeps in a futex wait; false (with the test failed)
// when it does not within half a minute, which only a lock that never blocks
// would cause.
inline bool WaitUntilAsleep(pid_t tid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!AsleepInFutex(tid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "thread " << tid << " never waited for the lock";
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
    // and lets go, on thread who (0 the holder); the threads in the order
    // they held the lock.
    std::vector<int> Run(const std::function<void(int who)>& take)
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
        std::array<std::atomic<pid_t>, kQueued + 1> tids{};
        std::vector<std::thread> queued;
        for (int i = 1; i <= kQueued; ++i) {
            queued.emplace_back([&, i] {
                Who() = i;
                tids[i] = KernelThreadId();
                take(i);
            });
            while (tids[i] == 0)
                std::this_thread::yield();
            WaitUntilAsleep(tids[i]);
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
