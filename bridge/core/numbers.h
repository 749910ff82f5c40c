// Money in integer hundredths, and numbers read and written in the user's
// number format, never through the C locale.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrk {

// The user's separators (Turkish: decimal comma, dot between thousands).
struct NumberFormat {
    std::string decimalSeparator = ",";
    std::string groupSeparator = ".";
};

// An amount of money in hundredths, so that a receipt's balance reaches
// exactly 0 after its payments.
struct Amount {
    int64_t hundredths = 0;

    static constexpr Amount Hundredths(int64_t h) { return Amount{h}; }
    // Rounded to two decimals, halves away from zero, on the number's shortest
    // decimal form (1.005 gives 1.01); not finite or beyond ±10^13 gives 0.
    static Amount FromDouble(double value);
    double ToDouble() const { return static_cast<double>(hundredths) / 100.0; }

    friend Amount operator+(Amount a, Amount b) { return Amount{a.hundredths + b.hundredths}; }
    friend Amount operator-(Amount a, Amount b) { return Amount{a.hundredths - b.hundredths}; }
    Amount& operator+=(Amount b) { hundredths += b.hundredths; return *this; }
    Amount& operator-=(Amount b) { hundredths -= b.hundredths; return *this; }
    friend auto operator<=>(Amount, Amount) = default;
};

// What a sold line adds to the receipt: quantity and price scaled as the
// library sends them (ten-thousandths, hundredths), the product rounded half
// up to hundredths as the register prices the line.
Amount LineAmount(double quantity, double price);

// Shortest form that reads back to the same double, in the user's format
// without grouping: 1.75 -> "1,75", 9 -> "9".
std::string FormatNumber(double value, const NumberFormat& format);
// The display format ",0.00": 1234.5 -> "1.234,50".
std::string FormatAmount(Amount amount, const NumberFormat& format);
std::string FormatInteger(int64_t value);

// Blanks around the number are allowed; a sign, digits and one decimal
// separator (the user's or a dot); no grouping, no exponent, below 10^13.
// Anything else, or nothing, is not a number.
std::optional<double> ParseNumber(std::string_view text, const NumberFormat& format);
// Same grammar, rounded exactly to hundredths (halves away from zero).
std::optional<Amount> ParseAmount(std::string_view text, const NumberFormat& format);
// Blanks, an optional sign and decimal digits that fit 32 bits.
std::optional<int32_t> ParseInteger(std::string_view text);

}  // namespace vrk
