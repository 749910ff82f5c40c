// Decimal date and time numbers of message headers, and calendar conversions.
// Clock values are 64-bit seconds since the epoch; local fields come from the
// thread-safe local-time conversion.
#pragma once

#include <cstdint>
#include <ctime>

namespace kv {

// HHMMSS when the low byte of flag is non-zero, HHMM when it is zero.
int32_t TimeToHhmmss(time_t t, int flag);
// YYMMDD when the low byte of flag is zero, YYYYMMDD when it is non-zero.
int32_t DateToYymmdd(time_t t, int flag);

// Fields read as UTC (year since 1900, month 0-11); independent of TZ.
time_t MkTimeUtc(const struct tm& tm);

// Seconds since midnight, or -1 for minutes >= 60 or hours > 23.
int32_t HhmmToSeconds(uint32_t hhmm);
// Local midnight of day DD, month MM, year 2000+YY; -1 for an impossible date.
time_t DdmmyyToTime(uint32_t ddmmyy);

}  // namespace kv
