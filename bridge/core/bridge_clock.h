// Every wait and clock read of the bridge goes through this seam: the program
// waits while its window stays responsive, the tests move a fake clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vrk {

struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class BridgeClock {
public:
    virtual ~BridgeClock() = default;
    // Lets pending window events run.
    virtual void ProcessEvents() = 0;
    // Waits for the duration; window events keep running meanwhile.
    virtual void Pause(std::chrono::milliseconds duration) = 0;
    virtual LocalTime Now() const = 0;
    // Time since the epoch, to compare with file times (to the nanosecond).
    virtual std::chrono::nanoseconds SinceEpoch() const = 0;
    int64_t UnixSeconds() const { return std::chrono::duration_cast<std::chrono::seconds>(SinceEpoch()).count(); }
};

// "dd.mm.yyyy hh:mm:ss"
std::string FormatDateTime(const LocalTime& t);

}  // namespace vrk
