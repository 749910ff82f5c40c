// Header dates and times in several time zones, and the calendar conversions.
#include "datetime.h"

#include <gtest/gtest.h>

#include "gmp3_uncalled.h"
#include "hex.h"

namespace {

// Zones with whole-hour, half-hour (Asia/Kolkata) and quarter-hour (Pacific/Chatham) offsets from
// UTC.
const char* const kZones[] = {"UTC", "Europe/Istanbul", "America/New_York", "Asia/Kolkata", "Pacific/Chatham"};

struct tm Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    struct tm f {};
    f.tm_year = year - 1900;
    f.tm_mon = month - 1;
    f.tm_mday = day;
    f.tm_hour = hour;
    f.tm_min = minute;
    f.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies.
    f.tm_isdst = -1;
    return f;
}

// The seconds of a local wall-clock time in the current zone; isdst can force the daylight-saving
// flag.
time_t Local(int year, int month, int day, int hour, int minute, int second, int isdst = -1)
{
    struct tm f = Fields(year, month, day, hour, minute, second);
    f.tm_isdst = isdst;
    return mktime(&f);
}

TEST(HeaderDateTime, LocalFieldsInEveryZone)
{
    for (const char* zone : kZones) {
        kvtest::ScopedTimeZone tz(zone);
        const time_t t = Local(2017, 4, 14, 9, 5, 7);
        // Flag 1 gives HHMMSS and 0 gives HHMM of the local time, so 09:05:07 gives 90507 or 905.
        EXPECT_EQ(kv::TimeToHhmmss(t, 1), 90507) << zone;
        EXPECT_EQ(kv::TimeToHhmmss(t, 0), 905) << zone;
        EXPECT_EQ(kv::TimeToHhmmss(t, 0x100), 905) << "only the low byte of the flag counts";
        // Flag 0 gives a two-digit year (YYMMDD) and flag 1 a four-digit one (YYYYMMDD).
        EXPECT_EQ(kv::DateToYymmdd(t, 0), 170414) << zone;
        EXPECT_EQ(kv::DateToYymmdd(t, 1), 20170414) << zone;
    }
}

TEST(MkTimeUtc, IndependentOfZone)
{
    for (const char* zone : kZones) {
        kvtest::ScopedTimeZone tz(zone);
        // The fields are read as UTC whatever TZ is set to.
        EXPECT_EQ(kv::MkTimeUtc(Fields(1970, 1, 1)), 0) << zone;
        EXPECT_EQ(kv::MkTimeUtc(Fields(2020, 6, 1, 0, 30)), 1590971400) << zone;
        EXPECT_EQ(kv::MkTimeUtc(Fields(2049, 12, 31, 23, 59, 59)), 2524607999) << zone;
        EXPECT_EQ(kv::MkTimeUtc(Fields(2100, 3, 1)), 4107542400) << "beyond 32 bits";
        EXPECT_EQ(kv::MkTimeUtc2(Fields(2030, 1, 1)), 1893456000);
        EXPECT_EQ(kv::TmToUtcTime(Fields(2030, 1, 1)), 1893456000);
    }
}

TEST(Hhmm, SecondsAndMinuteArithmetic)
{
    // 23*3600 + 59*60 = 86340; minutes of 60 or more and hours of 24 or more give -1.
    EXPECT_EQ(kv::HhmmToSeconds(2359), 86340);
    EXPECT_EQ(kv::HhmmToSeconds(0), 0);
    EXPECT_EQ(kv::HhmmToSeconds(1260), -1);
    EXPECT_EQ(kv::HhmmToSeconds(2400), -1);
    // Minutes carry into hours: 10:45 plus 30 gives 11:15, and 10:00 plus 150 gives 12:30.
    EXPECT_EQ(kv::AddMinutesToHhmm(1045, 30), 1115);
    EXPECT_EQ(kv::AddMinutesToHhmm(1045, 10), 1055);
    EXPECT_EQ(kv::AddMinutesToHhmm(2350, 20), 2410);  // hours are not wrapped
    EXPECT_EQ(kv::AddMinutesToHhmm(1000, 150), 1230);
    // Extreme arguments wrap instead of overflowing (the sanitizer build traps on that).
    EXPECT_EQ(kv::AddMinutesToHhmm(2147483647, 2147483647), 1431655758);
}

TEST(DdmmyyToTime, ValidatesAndGivesLocalMidnight)
{
    for (const char* zone : kZones) {
        kvtest::ScopedTimeZone tz(zone);
        // Read with the daylight-saving flag 0, as the register's dates have no zone.
        EXPECT_EQ(kv::DdmmyyToTime(290216), Local(2016, 2, 29, 0, 0, 0, 0)) << zone;
        EXPECT_EQ(kv::DdmmyyToTime(290217), -1);
        // 11317 reads as day 01, month 13 and year 17.
        EXPECT_EQ(kv::DdmmyyToTime(11317), -1) << "month 13";
        EXPECT_EQ(kv::DdmmyyToTime(310417), -1) << "31 April";
        EXPECT_EQ(kv::DdmmyyToTime(320117), -1);
        // 316 reads as day 00, month 03 and year 16, which lands on 29 February 2016.
        EXPECT_EQ(kv::DdmmyyToTime(316), kv::DdmmyyToTime(290216)) << "day 0 is the last day of the previous month";
    }
}

}  // namespace
