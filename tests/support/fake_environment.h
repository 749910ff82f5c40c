// Daemon environments for tests.
//
// FakeEnvironment: sleeps return at once and move the clocks on, so protocol
// waits of seconds cost nothing. By default the clocks still run in real time
// underneath, so deadlines of real I/O waits expire; with ClockMode::Manual
// they stand still between sleeps and Advance calls, starting on a whole
// second, so idle times in whole seconds come out exactly.
//
// LiveEnvironment: real sleeps and clocks that the test can move ahead, for
// daemon threads that run on their own while a test waits for events.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "environment.h"

namespace kvtest {

// The production timings, except the port's own wait for a first byte: a pty
// delivers at once, and a silent port should not cost seconds.
inline kv::DaemonTimings FastTimings()
{
    kv::DaemonTimings t;
    t.readTotalTimeout = kv::Milliseconds{2};
    return t;
}

enum class ClockMode { RealUnderneath, Manual };

class FakeEnvironment : public kv::DaemonEnvironment {
public:
    explicit FakeEnvironment(const kv::DaemonTimings& timings = FastTimings(), std::time_t wallStart = 1700000000,
                             ClockMode mode = ClockMode::RealUnderneath)
        : kv::DaemonEnvironment(timings),
          wallStart_(wallStart),
          manual_(mode == ClockMode::Manual),
          start_(manual_ ? kv::SteadyTime(std::chrono::hours(1)) : std::chrono::steady_clock::now())
    {
    }

    std::time_t Now() const override
    {
        return wallStart_ + std::chrono::floor<std::chrono::seconds>(SteadyNow() - start_).count();
    }
    kv::SteadyTime SteadyNow() const override
    {
        return (manual_ ? start_ : std::chrono::steady_clock::now()) + kv::Milliseconds{offsetMs_.load()};
    }
    void Sleep(kv::Milliseconds duration) const override
    {
        offsetMs_ += duration.count();
        ++sleeps_;
        if (onSleep)
            onSleep();
    }

    // The wait is a sleep that moves the clocks: what a test sends at a sleep
    // is read right after it.
    void SleepUntilReadable(int, kv::Milliseconds duration) const override { Sleep(duration); }

    void Advance(kv::Milliseconds duration) { offsetMs_ += duration.count(); }
    long sleeps() const { return sleeps_.load(); }
    long sleptMs() const { return offsetMs_.load(); }

    // Runs on the sleeping thread at every sleep: lets a test act as the other
    // side exactly when the daemon waits.
    std::function<void()> onSleep;

private:
    std::time_t wallStart_;
    bool manual_;
    kv::SteadyTime start_;
    mutable std::atomic<long> offsetMs_{0};
    mutable std::atomic<long> sleeps_{0};
};

class LiveEnvironment : public kv::DaemonEnvironment {
public:
    explicit LiveEnvironment(const kv::DaemonTimings& timings) : kv::DaemonEnvironment(timings) {}

    std::time_t Now() const override
    {
        return kv::DaemonEnvironment::Now() + offsetMs_.load() / 1000;
    }
    kv::SteadyTime SteadyNow() const override
    {
        return kv::DaemonEnvironment::SteadyNow() + kv::Milliseconds{offsetMs_.load()};
    }

    // Moves both clocks ahead (whole seconds keep the wall clock in step).
    void Advance(kv::Milliseconds duration) { offsetMs_ += duration.count(); }

private:
    std::atomic<long> offsetMs_{0};
};

}  // namespace kvtest
