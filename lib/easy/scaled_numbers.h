// Numbers between the caller's doubles and the register's scaled integers,
// and the local time of a register's date and time.
#pragma once

#include <cstdint>
#include <optional>

#include "KvExternalEasy.h"

namespace kv::easy {

// value x factor + 0.5, truncated toward zero (12.345 x 100 gives 1235,
// -0.125 x 100 gives -12); nothing for NaN, an infinity or a result outside
// int32, so that no such value is ever sent.
std::optional<int32_t> ScaleRounded(double value, int32_t factor);
// value x factor truncated toward zero, likewise checked (the receipt limit).
std::optional<int32_t> ScaleTruncated(double value, int32_t factor);

// ScaleRounded, 0 for what it refuses: the integer records handed to
// applications.
int32_t RoundedOrZero(double value, int32_t factor);

inline std::optional<int32_t> MoneyToHundredths(double amount)
{
    return ScaleRounded(amount, 100);
}

// Every field as int32, each value + 0.5 truncated toward zero, the amounts
// x 100 first.
cs_payment_result ToCsPaymentResult(const payment_result& result);

// Local seconds since 1970 of a register date YYMMDD (year 2000 + YY) and
// time HHMM; -1 when the runtime refuses the date.
int32_t yymmdd_hhmm_to_time_t(int32_t date, int32_t time);

}  // namespace kv::easy
