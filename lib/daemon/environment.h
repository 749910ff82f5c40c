// Everything the daemon waits for or reads the time from goes through one
// environment object, so tests can run minutes of protocol time in
// milliseconds while production keeps the real ones.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>

namespace kv {

using Milliseconds = std::chrono::milliseconds;
using SteadyTime = std::chrono::steady_clock::time_point;

struct DaemonTimings {
    // Serial port layer.
    Milliseconds serialPollStep{10};       // step of the wait for a first byte
    Milliseconds readTotalTimeout{5000};   // the port's own wait for a first byte after that
    Milliseconds readIntervalTimeout{1};   // a read ends after this much silence
    Milliseconds writePerByte{10};         // a write may take per byte ...
    Milliseconds writeConstant{1000};      // ... plus this

    // Frame exchange.
    Milliseconds ackWait{2000};                                                    // answer byte to a frame
    std::array<Milliseconds, 3> followUpReads{Milliseconds{500}, Milliseconds{500}, Milliseconds{50}};
    Milliseconds minFrameWait{100};                                                // floor of a frame read

    // Pairing.
    Milliseconds echoReplyWait{1000};
    Milliseconds initReplyWait{2000};
    Milliseconds keyReplyWait{2000};
    Milliseconds closeReplyWait{5000};

    // Connection and device threads.
    Milliseconds passPause{100};
    int32_t echoIntervalSeconds = 5;             // idle time before a keep-alive echo
    int32_t echoIntervalAfterSilenceSeconds = 1; // after a command went unanswered

    // Message router and callers polling its reply buffer.
    Milliseconds replyPoll{100};
};

class DaemonEnvironment {
public:
    explicit DaemonEnvironment(const DaemonTimings& timings = {}) : timings_(timings) {}
    virtual ~DaemonEnvironment() = default;

    // Wall clock, seconds since the epoch: message dates and times, trace stamps.
    virtual std::time_t Now() const;
    // Monotonic clock: idle times and deadlines.
    virtual SteadyTime SteadyNow() const;
    virtual void Sleep(Milliseconds duration) const;
    // Sleeps up to duration but wakes as soon as the descriptor has input (or
    // fails), so a port's answer is taken when it arrives, not at the end of a
    // poll step. Environments whose clocks move by sleeps make this a Sleep.
    virtual void SleepUntilReadable(int fd, Milliseconds duration) const;

    const DaemonTimings& timings() const { return timings_; }

private:
    DaemonTimings timings_;
};

// The production environment: system clocks, real sleeps, production timings.
std::shared_ptr<const DaemonEnvironment> SystemEnvironment();

}  // namespace kv
