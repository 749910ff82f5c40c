// Dates and times of the report, journal and information-receipt requests,
// built from the caller's date records by arithmetic alone.
#pragma once

#include <cstdint>
#include <optional>

namespace kv::easy {

// day x 10000 + month x 100 + (year mod 1000): 5 March 2026 gives 50326.
// Nothing for a day outside 1-31, a month outside 1-12 or a year outside
// 2000-2099, which the field cannot tell apart from other dates.
std::optional<int32_t> RequestDate(int32_t day, int32_t month, int32_t year);
// hour x 100 + minute: 08:05 gives 805. Nothing outside 00:00-23:59.
std::optional<int32_t> RequestTime(int32_t hour, int32_t minute);

}  // namespace kv::easy
