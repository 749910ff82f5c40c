// Money in hundredths and numbers in the user's format.
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "texts.h"

namespace vrk {
namespace {

constexpr double kAmountLimit = 1e13;  // far beyond any receipt; keeps hundredths exact in int64

// A number as sign, integer digits and fraction digits, checked against the grammar.
struct DecimalText {
    bool negative = false;
    std::string integer;
    std::string fraction;
};

// Accepts an optional sign, digits, at most one separator and more digits. "12", ".5" and "5."
// pass; "1.2.3", "1 000" and a lone sign fail. Blanks are allowed only around the whole text.
std::optional<DecimalText> SplitDecimal(std::string_view text, const NumberFormat& format)
{
    text = TrimBlanks(text);
    DecimalText d;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        d.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    bool inFraction = false;
    while (!text.empty()) {
        const char c = text.front();
        if (c >= '0' && c <= '9') {
            (inFraction ? d.fraction : d.integer).push_back(c);
            text.remove_prefix(1);
            continue;
        }
        if (inFraction)
            return std::nullopt;
        const std::string_view sep = format.decimalSeparator;
        // The format's separator is tried first and '.' second, so '.' is always accepted. With
        // ',' as the separator, "1,5" and "1.5" give the same digits.
        if (!sep.empty() && text.substr(0, sep.size()) == sep)
            text.remove_prefix(sep.size());
        else if (c == '.')
            text.remove_prefix(1);
        else
            return std::nullopt;
        inFraction = true;
    }
    if (d.integer.empty() && d.fraction.empty())
        return std::nullopt;
    return d;
}

// Digits of a non-negative integer part, grouped by three.
std::string Grouped(const std::string& digits, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that leaves a multiple of three digits after it:
        // "1234567" with "." becomes "1.234.567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out.push_back(digits[i]);
    }
    return out;
}

std::optional<Amount> RoundToHundredths(const DecimalText& d)
{
    std::string integer = d.integer.empty() ? "0" : d.integer;
    const std::size_t firstSignificant = integer.find_first_not_of('0');
    // Leading zeros don't count; more than 13 significant integer digits fail, which keeps h * 100
    // inside int64.
    if (firstSignificant != std::string::npos && integer.size() - firstSignificant > 13)
        return std::nullopt;
    int64_t h = 0;
    std::from_chars(integer.data(), integer.data() + integer.size(), h);
    // Padding with "000" makes short fractions read as zeros, so ".5" gives 50. The third digit
    // rounds the magnitude half up: "2.345" gives 235 and "-2.345" gives -235. Later digits are
    // ignored, so "0.0049" gives 0.
    const std::string fraction = d.fraction + "000";
    h = h * 100 + (fraction[0] - '0') * 10 + (fraction[1] - '0');
    if (fraction[2] >= '5')
        ++h;
    return Amount{d.negative ? -h : h};
}

std::string ShortestDecimal(double value)
{
    char buffer[400];
    // Fixed format with no precision gives the shortest text that reads back to the same double,
    // so 0.1 becomes "0.1".
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, r.ptr);
}

}  // namespace

Amount Amount::FromDouble(double value)
{
    // Non-finite or too-large values give a default Amount rather than a failure.
    if (!std::isfinite(value) || std::fabs(value) >= kAmountLimit)
        return Amount{};
    // Rounding the shortest text follows the digits people see: 2.675 lies just below 2.675 in
    // binary but prints as "2.675", so it gives 268.
    const auto d = SplitDecimal(ShortestDecimal(value), NumberFormat{});
    return d ? RoundToHundredths(*d).value_or(Amount{}) : Amount{};
}

Amount LineAmount(double quantity, double price)
{
    // The library's scaling: value × factor + 0.5, truncated towards zero.
    const auto scaled = [](double v, double factor) {
        // Example: quantity 1.5 scales to 15000 and price 2.99 to 299, giving a product of
        // 4485000, which rounds to 449 (4.49). For negatives the +0.5 and the truncation both move
        // towards zero, so -1.5 scales to -14999.
        const double s = v * factor + 0.5;
        return std::isfinite(s) && std::fabs(s) < 9e15 ? static_cast<int64_t>(s) : int64_t{0};
    };
    // Each factor is below 9e15, so their product needs the wider 128-bit type.
    const __int128 product = static_cast<__int128>(scaled(quantity, 10000)) * scaled(price, 100);
    // Divides by 10000 and rounds half away from zero.
    const __int128 rounded = product >= 0 ? (product + 5000) / 10000 : -((-product + 5000) / 10000);
    return Amount{static_cast<int64_t>(rounded)};
}

std::string FormatNumber(double value, const NumberFormat& format)
{
    if (!std::isfinite(value))
        return "0";
    // -0.0 compares equal to 0, and the assignment turns it into +0.0.
    if (value == 0)
        value = 0;  // no "-0"
    std::string text = ShortestDecimal(value);
    const std::size_t dot = text.find('.');
    // No grouping is applied here, unlike FormatAmount, and the fraction keeps as many digits as
    // the shortest form needs.
    if (dot != std::string::npos)
        text.replace(dot, 1, format.decimalSeparator);
    return text;
}

std::string FormatAmount(Amount amount, const NumberFormat& format)
{
    const bool negative = amount.hundredths < 0;
    // Negating in unsigned arithmetic also handles the lowest int64, whose magnitude doesn't fit
    // int64.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(amount.hundredths)
                                        : static_cast<uint64_t>(amount.hundredths);
    const std::string integer = FormatInteger(static_cast<int64_t>(magnitude / 100));
    // Example: -123456 hundredths with group "." and decimal "," gives "-1.234,56".
    const unsigned cents = static_cast<unsigned>(magnitude % 100);
    std::string out = negative ? "-" : "";
    out += Grouped(integer, format.groupSeparator);
    out += format.decimalSeparator;
    out.push_back(static_cast<char>('0' + cents / 10));
    out.push_back(static_cast<char>('0' + cents % 10));
    return out;
}

std::string FormatInteger(int64_t value)
{
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::optional<double> ParseNumber(std::string_view text, const NumberFormat& format)
{
    const auto d = SplitDecimal(text, format);
    if (!d)
        return std::nullopt;
    // Rebuilt as plain "int.frac" with '.' so that from_chars can read it; the sign is applied
    // afterwards, so the limit bounds the magnitude.
    const std::string plain = (d->integer.empty() ? "0" : d->integer) + "." + (d->fraction.empty() ? "0" : d->fraction);
    double value = 0;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // The negated comparison also rejects NaN.
    if (r.ec != std::errc() || !(value < kAmountLimit))
        return std::nullopt;
    return d->negative ? -value : value;
}

std::optional<Amount> ParseAmount(std::string_view text, const NumberFormat& format)
{
    const auto d = SplitDecimal(text, format);
    // Unlike ParseNumber, there is no kAmountLimit check here; the 13-digit check in
    // RoundToHundredths bounds the value.
    return d ? RoundToHundredths(*d) : std::nullopt;
}

std::optional<int32_t> ParseInteger(std::string_view text)
{
    text = TrimBlanks(text);
    // from_chars rejects a leading '+', so one is stripped, but not in "+-5", which must stay
    // invalid; a lone "+" is left and fails.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters fail ("12a"), and so do values outside int32, which from_chars reports
    // as an error.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace vrk
