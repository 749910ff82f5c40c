// Scaled integers and register dates.
#include "scaled_numbers.h"

#include <cmath>
#include <ctime>

namespace kv::easy {
namespace {

// The truncation of any value strictly between these fits int32; NaN and
// the infinities fail both comparisons.
constexpr double kBelowInt32 = -2147483649.0;
// Both bounds are exclusive, so -2147483648.9 truncates to INT32_MIN and is accepted, while
// 2147483648.0 itself is refused.
constexpr double kAboveInt32 = 2147483648.0;

std::optional<int32_t> Truncated(double value)
{
    // The comparison is written negated so that NaN, which fails every comparison, lands in the
    // refusal.
    if (!(value > kBelowInt32 && value < kAboveInt32))
        return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t RoundedOrZero(double value, int32_t factor)
{
    return ScaleRounded(value, factor).value_or(0);
}

std::optional<int32_t> ScaleRounded(double value, int32_t factor)
{
    // Truncating after adding 0.5 rounds halves away from zero only for non-negative products;
    // negative ones move toward zero.
    return Truncated(value * factor + 0.5);
}

std::optional<int32_t> ScaleTruncated(double value, int32_t factor)
{
    return Truncated(value * factor);
}

cs_payment_result ToCsPaymentResult(const payment_result& r)
{
    constexpr int32_t kOne = 1;
    constexpr int32_t kHundred = 100;
    cs_payment_result cs{};
    // A factor of 1 is used for states, ids, counts, dates and times, and 100 for the money
    // fields. A refused value becomes 0 and cannot be told apart from a real zero.
    cs.receipt_state = RoundedOrZero(r.receipt_state, kOne);
    cs.change = RoundedOrZero(r.change, kHundred);
    cs.date = RoundedOrZero(r.date, kOne);
    cs.time = RoundedOrZero(r.time, kOne);
    cs.time_value = RoundedOrZero(r.time_value, kOne);
    cs.receipt_no = RoundedOrZero(r.receipt_no, kOne);
    cs.z_no = RoundedOrZero(r.z_no, kOne);
    cs.total_vat = RoundedOrZero(r.total_vat, kHundred);
    cs.net_total = RoundedOrZero(r.net_total, kHundred);
    cs.payment_cash = RoundedOrZero(r.payment_cash, kHundred);
    cs.payment_ccard = RoundedOrZero(r.payment_ccard, kHundred);
    cs.payment_credit = RoundedOrZero(r.payment_credit, kHundred);
    cs.payment_currency = RoundedOrZero(r.payment_currency, kHundred);
    cs.item_count = RoundedOrZero(r.item_count, kOne);
    return cs;
}

int32_t yymmdd_hhmm_to_time_t(int32_t date, int32_t time)
{
    std::tm calendar{};
    // tm_year counts from 1900, so 100 + YY is the year 2000 + YY. tm_mon counts from 0, hence the
    // -1.
    calendar.tm_year = 100 + date / 10000;
    calendar.tm_mon = date / 100 % 100 - 1;
    calendar.tm_mday = date % 100;
    // Time 930 gives hour 9 and minute 30; seconds stay 0.
    calendar.tm_hour = time / 100;
    calendar.tm_min = time % 100;
    // -1 lets mktime decide whether daylight saving time applies.
    calendar.tm_isdst = -1;
    // mktime's -1 for a date it refuses stays -1 through the cast.
    return static_cast<int32_t>(std::mktime(&calendar));
}

}  // namespace kv::easy
