// Header date and time numbers in local time, and calendar conversions.
#include "datetime.h"

namespace kv {
namespace {

struct tm LocalFields(time_t t)
{
    struct tm fields {};
    // If the conversion fails, the fields stay zeroed instead of holding garbage.
    localtime_r(&t, &fields);
    return fields;
}

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, so February, and its leap day, ends a year. For 1970-01-01: y
    // = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

int32_t TimeToHhmmss(time_t t, int flag)
{
    const struct tm f = LocalFields(t);
    // At 14:05:09 this gives 140509, or 1405 when flag is 0. A flag of 256 has a zero low byte and
    // counts as 0.
    if (flag & 0xFF)
        return f.tm_hour * 10000 + f.tm_min * 100 + f.tm_sec;
    return f.tm_hour * 100 + f.tm_min;
}

int32_t DateToYymmdd(time_t t, int flag)
{
    const struct tm f = LocalFields(t);
    const int yy = (f.tm_year + 1900) % 100;
    const int32_t mmdd = (f.tm_mon + 1) * 100 + f.tm_mday;
    // On 15 March 2024 this gives 20240315, or 240315 when flag is 0.
    if (flag & 0xFF)
        return (2000 + yy) * 10000 + mmdd;
    return yy * 10000 + mmdd;
}

time_t MkTimeUtc(const struct tm& tm)
{
    // Normalise the month first so out-of-range months roll into the year.
    int64_t year = 1900 + static_cast<int64_t>(tm.tm_year) + tm.tm_mon / 12;
    // The / and % above truncate toward zero, so a tm_mon of -1 leaves the year unchanged and a
    // month of -1. The fix-up turns that into month 11 of the previous year. A tm_mon of 13 gives
    // February of the next year.
    int64_t month = tm.tm_mon % 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    // The day is added as a day count, so a day past the end of the month rolls into the next
    // month.
    const int64_t days = DaysFromCivil(year, month + 1, 1) + tm.tm_mday - 1;
    return static_cast<time_t>(days * 86400 + static_cast<int64_t>(tm.tm_hour) * 3600 +
                               static_cast<int64_t>(tm.tm_min) * 60 + tm.tm_sec);
}

int32_t HhmmToSeconds(uint32_t hhmm)
{
    const uint32_t minutes = hhmm % 100;
    const uint32_t hours = hhmm / 100;
    // 0930 gives 34200, while 2360 and 2400 give -1.
    if (minutes >= 60 || hours > 23)
        return -1;
    return static_cast<int32_t>(hours * 3600 + minutes * 60);
}

time_t DdmmyyToTime(uint32_t ddmmyy)
{
    static const int kMonthLength[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 150324 reads as day 15, month 3, year 24.
    const uint32_t month = ddmmyy % 10000 / 100;
    const uint32_t day = ddmmyy / 10000;
    const uint32_t yy = ddmmyy % 100;
    if (month < 1 || month > 12)
        return -1;
    if (day >= 32 || day > static_cast<uint32_t>(kMonthLength[month - 1]))
        return -1;
    // The year is 2000 + yy, so within 2000 to 2099 every yy divisible by 4 is a leap year.
    if (month == 2 && day == 29 && yy % 4 != 0)
        return -1;
    struct tm fields {};
    fields.tm_year = static_cast<int>(100 + yy);
    fields.tm_mon = static_cast<int>(month - 1);
    fields.tm_mday = static_cast<int>(day);  // day 0 normalises to the previous month's last day
    // mktime reads the fields as local time, and with tm_isdst 0 they are taken as standard time.
    fields.tm_isdst = 0;
    return mktime(&fields);
}

}  // namespace kv
