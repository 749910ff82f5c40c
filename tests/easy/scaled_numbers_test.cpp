// Scaled integers: rounding as the register expects it, and nothing that
// cannot be converted without undefined behaviour.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "hex.h"
#include "scaled_numbers.h"

namespace {

using kv::easy::ScaleRounded;
using kv::easy::ScaleTruncated;

// The expected ScaleRounded and ScaleTruncated results; std::nullopt means the value has no int32
// result.
struct ScaleCase {
    double value;
    int32_t factor;
    std::optional<int32_t> rounded;
    std::optional<int32_t> truncated;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Rounding takes halves upward: 12.5 becomes 13 and -1234.5 becomes -1234. Truncation drops the
// fraction toward zero. 2147483647.5 rounds past INT32_MAX and so has no result, but it truncates
// to INT32_MAX. NaN, infinities and 3e7 times 100 have no result either way.
const ScaleCase kScaleCases[] = {
    {12.345, 100, 1235, 1234},
    {0.125, 100, 13, 12},
    // 1.005 lies just below its half in a double and rounds down; 99.995
    // lies just above and times 100 is exactly 9999.5.
    {1.005, 100, 100, 100},
    {99.995, 100, 10000, 9999},
    {-0.125, 100, -12, -12},
    {-12.345, 100, -1234, -1234},
    {1.5, 10000, 15000, 15000},
    {2147483647.0, 1, 2147483647, 2147483647},
    {2147483647.5, 1, std::nullopt, 2147483647},
    {-2147483648.0, 1, -2147483647, -2147483648},
    {-2147483648.5, 1, -2147483648, -2147483648},
    {-2147483649.0, 1, -2147483648, std::nullopt},
    {3e7, 100, std::nullopt, std::nullopt},
    {1e300, 100, std::nullopt, std::nullopt},
    {kNaN, 100, std::nullopt, std::nullopt},
    {kInf, 100, std::nullopt, std::nullopt},
    {-kInf, 100, std::nullopt, std::nullopt},
};

class ScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleTest, RoundedAndTruncated)
{
    const ScaleCase& c = GetParam();
    EXPECT_EQ(ScaleRounded(c.value, c.factor), c.rounded) << c.value;
    EXPECT_EQ(ScaleTruncated(c.value, c.factor), c.truncated) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleTest, ::testing::ValuesIn(kScaleCases));

TEST(CopyVariant, EveryFieldPlusOneHalfTowardZero)
{
    // Money fields are multiplied by 100 and rounded with halves up: 0.125 becomes 13, -0.125
    // becomes -12, 100.0 becomes 10000. A NaN field becomes 0 instead of failing.
    payment_result r{};
    r.change = 0.125;
    r.total_vat = -0.125;
    r.net_total = 100.0;
    r.payment_ccard = kNaN;  // never from a reply; still no undefined conversion
    r.receipt_no = 17;
    r.item_count = -5;
    const cs_payment_result cs = kv::easy::ToCsPaymentResult(r);
    EXPECT_EQ(cs.change, 13);
    EXPECT_EQ(cs.total_vat, -12);
    EXPECT_EQ(cs.net_total, 10000);
    EXPECT_EQ(cs.payment_ccard, 0);
    EXPECT_EQ(cs.receipt_no, 17);
    EXPECT_EQ(cs.item_count, -4);
}

TEST(RegisterTime, LocalSecondsOfDateAndTime)
{
    // The register's date and time are read as local time, so the zone is fixed to UTC to get a
    // fixed count of seconds.
    kvtest::ScopedTimeZone zone("UTC");
    EXPECT_EQ(kv::easy::yymmdd_hhmm_to_time_t(260131, 2359), 1769903940);
}

}  // namespace
