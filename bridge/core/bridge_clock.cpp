// The date and time as the log shows them.
#include "bridge_clock.h"

namespace vrk {
namespace {

// Writes exactly width of the lowest digits, zero-padded: 7 with width 2 gives "07", and 123 with
// width 2 gives "23".
void AppendDigits(std::string& out, int value, int width)
{
    std::string digits;
    for (int i = 0; i < width; ++i, value /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    out += digits;
}

}  // namespace

// Each field has a fixed width, so the result is always 19 characters for years below 10000; hour
// 9 and minute 7 appear as "09:07".
std::string FormatDateTime(const LocalTime& t)
{
    std::string out;
    AppendDigits(out, t.day, 2);
    out += '.';
    AppendDigits(out, t.month, 2);
    out += '.';
    AppendDigits(out, t.year, 4);
    out += ' ';
    AppendDigits(out, t.hour, 2);
    out += ':';
    AppendDigits(out, t.minute, 2);
    out += ':';
    AppendDigits(out, t.second, 2);
    return out;
}

}  // namespace vrk
