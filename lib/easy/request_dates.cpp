// Request dates and times.
#include "request_dates.h"

namespace kv::easy {

std::optional<int32_t> RequestDate(int32_t day, int32_t month, int32_t year)
{
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 2000 || year > 2099)
        return std::nullopt;
    // Year mod 1000 leaves two digits within 2000-2099. The day is checked only against 31, so 31
    // February passes.
    return day * 10000 + month * 100 + year % 1000;
}

std::optional<int32_t> RequestTime(int32_t hour, int32_t minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return hour * 100 + minute;
}

}  // namespace kv::easy
