// Money in hundredths, numbers in the user's format, and the UTF-8 helpers.
#include <gtest/gtest.h>

#include "numbers.h"
#include "texts.h"

using vrk::Amount;
using vrk::NumberFormat;

namespace {

// As FormatAmount shows below, the first field is the decimal separator and the second the
// thousands separator.
const NumberFormat kTurkish{",", "."};
const NumberFormat kEnglish{".", ","};

struct ParseCase {
    const char* text;
    // nullopt marks a text that ParseAmount must refuse.
    std::optional<int64_t> hundredths;  // with the Turkish format
};

// A dot is taken as the decimal mark even in the Turkish format. A sign, or a missing digit on one
// side of the separator, is accepted. The third decimal rounds half away from zero on the written
// digits: 2,675 gives 268 and -0,005 gives -1. Group separators, exponents, inner blanks, two
// separators, "inf" and the over-long value are refused.
constexpr ParseCase kParseCases[] = {
    {"114", 11400},     {" 1,75 ", 175},    {"1.75", 175},    {"-14", -1400},  {"+3,5", 350},
    {",5", 50},         {"5,", 500},        {"1,005", 101},   {"2,675", 268},  {"-0,005", -1},
    {"0,004", 0},       {"", std::nullopt}, {"abc", std::nullopt}, {"1.234,5", std::nullopt},
    {"1,2,3", std::nullopt}, {"1e3", std::nullopt}, {"12 3", std::nullopt}, {"-", std::nullopt},
    {"inf", std::nullopt}, {"99999999999999", std::nullopt},
};

class AmountParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AmountParseTest, ReadsTheUsersFormatOrADot)
{
    const ParseCase c = GetParam();
    const auto amount = vrk::ParseAmount(c.text, kTurkish);
    ASSERT_EQ(amount.has_value(), c.hundredths.has_value()) << c.text;
    if (c.hundredths) {
        EXPECT_EQ(amount->hundredths, *c.hundredths) << c.text;
    }
    // ParseNumber must accept and refuse exactly the texts ParseAmount does.
    EXPECT_EQ(vrk::ParseNumber(c.text, kTurkish).has_value(), c.hundredths.has_value()) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, AmountParseTest, ::testing::ValuesIn(kParseCases));

TEST(Numbers, EnglishFormatTakesNoCommaForADecimal)
{
    // In the English format a comma is never a decimal mark, while the Turkish format takes both
    // marks.
    EXPECT_EQ(vrk::ParseNumber("1.75", kEnglish), 1.75);
    EXPECT_EQ(vrk::ParseNumber("1,75", kEnglish), std::nullopt);
    EXPECT_EQ(vrk::ParseNumber("1,75", kTurkish), 1.75);
}

TEST(Numbers, FormatsLikeTheUser)
{
    // FormatNumber drops trailing zeros, and the separator too for whole values. It writes
    // negative zero as "0" and a huge value in full, without an exponent. FormatAmount always
    // shows two decimals and groups thousands.
    EXPECT_EQ(vrk::FormatNumber(1.75, kTurkish), "1,75");
    EXPECT_EQ(vrk::FormatNumber(9, kTurkish), "9");
    EXPECT_EQ(vrk::FormatNumber(0.1, kTurkish), "0,1");
    EXPECT_EQ(vrk::FormatNumber(-0.0, kTurkish), "0");
    EXPECT_EQ(vrk::FormatNumber(1e20, kEnglish), "100000000000000000000");
    EXPECT_EQ(vrk::FormatAmount(Amount::Hundredths(0), kTurkish), "0,00");
    EXPECT_EQ(vrk::FormatAmount(Amount::Hundredths(123456789), kTurkish), "1.234.567,89");
    EXPECT_EQ(vrk::FormatAmount(Amount::Hundredths(-1400), kTurkish), "-14,00");
    EXPECT_EQ(vrk::FormatAmount(Amount::Hundredths(100000), kEnglish), "1,000.00");
    EXPECT_EQ(vrk::FormatAmount(Amount::Hundredths(5), kTurkish), "0,05");
}

TEST(Numbers, DoublesRoundOnTheirDecimalForm)
{
    // Rounding goes by the decimal form, so 1.005, which a double holds slightly below that value,
    // still gives 101. A value out of range, such as 1e300, gives 0, and so does NaN.
    EXPECT_EQ(Amount::FromDouble(1.005).hundredths, 101);
    EXPECT_EQ(Amount::FromDouble(0.1 + 0.2).hundredths, 30);
    EXPECT_EQ(Amount::FromDouble(-2.5).hundredths, -250);
    EXPECT_EQ(Amount::FromDouble(1e300).hundredths, 0);
    EXPECT_EQ(Amount::FromDouble(std::numeric_limits<double>::quiet_NaN()).hundredths, 0);
}

TEST(Numbers, LineAmountIsScaledAndRoundedAsTheRegisterDoes)
{
    // 1,75 × 20 is 35,00, that is 3500 hundredths.
    EXPECT_EQ(vrk::LineAmount(1.75, 20).hundredths, 3500);
    EXPECT_EQ(vrk::LineAmount(5, 11).hundredths, 5500);
    EXPECT_EQ(vrk::LineAmount(0.333, 0.1).hundredths, 3);     // 3330 × 10 / 10000
    EXPECT_EQ(vrk::LineAmount(0.0005, 10).hundredths, 1);     // 5 × 1000 / 10000 rounds half up
    // 1e9 × 1e9 is 1e20 hundredths, past what int64_t holds. The test asks only that the result
    // stays positive.
    EXPECT_EQ(vrk::LineAmount(1e9, 1e9).hundredths > 0, true);  // no overflow
}

TEST(Numbers, IntegersAreDecimalDigitsOnly)
{
    // Blanks around the digits and a single sign are allowed. Any other character, a second sign
    // or an eleven-digit value is refused.
    EXPECT_EQ(vrk::ParseInteger(" 42 "), 42);
    EXPECT_EQ(vrk::ParseInteger("-3"), -3);
    EXPECT_EQ(vrk::ParseInteger("+7"), 7);
    for (const char* bad : {"", "+-1", "1.0", "0x10", "12a", "99999999999"})
        EXPECT_EQ(vrk::ParseInteger(bad), std::nullopt) << bad;
}

TEST(Texts, SplitLinesLikeTheLog)
{
    using L = std::vector<std::string>;
    // Empty text is one empty line, and a trailing line end adds no extra line, while an empty
    // line in the middle is kept. A lone CR also splits. A backslash followed by "n" is two
    // ordinary characters.
    EXPECT_EQ(vrk::SplitLines(""), L{""});
    EXPECT_EQ(vrk::SplitLines("a\r\nb"), (L{"a", "b"}));
    EXPECT_EQ(vrk::SplitLines("a\r\n"), L{"a"});
    EXPECT_EQ(vrk::SplitLines("a\n\nb\rc"), (L{"a", "", "b", "c"}));
    EXPECT_EQ(vrk::SplitLines("a\\nb"), L{"a\\nb"});
}

TEST(Texts, CutsOnWholeCharacters)
{
    // FirstCharacters counts characters, not bytes. CutToBytes drops a character that would not
    // fit whole: Ç and İ take two bytes each, so 5 bytes keep only two characters.
    EXPECT_EQ(vrk::FirstCharacters("ÇİĞ KÖFTE", 3), "ÇİĞ");
    EXPECT_EQ(vrk::FirstCharacters("AB", 5), "AB");
    EXPECT_EQ(vrk::CutToBytes("ÇİĞ", 5), "Çİ");
    EXPECT_EQ(vrk::CutToBytes("ÇİĞ", 6), "ÇİĞ");
    EXPECT_EQ(vrk::TrimBlanks("\t x \r\n"), "x");
    EXPECT_TRUE(vrk::EqualsAsciiNoCase("OdemeTuru", "ODEMETURU"));
    // Case is folded for ASCII letters only, so "s" and "ş" stay different.
    EXPECT_FALSE(vrk::EqualsAsciiNoCase("Fis", "Fiş"));
}

struct Utf8Case {
    std::string bytes;
    vrk::Utf8Check::Kind kind;
    // The offset is the byte index of the first bad byte, and it is checked only when the kind is
    // not Text.
    std::size_t offset;
};

TEST(Texts, TellsUtf8TextFromOtherBytes)
{
    using Kind = vrk::Utf8Check::Kind;
    // CutShort is reported only when the text ends inside a sequence. A lead byte followed by a
    // byte that cannot continue it is NotText, at the lead byte's offset.
    const Utf8Case cases[] = {
        {"", Kind::Text, 0},
        {"\xEF\xBB\xBFÇAY İĞNE ş ü 𝄞", Kind::Text, 0},
        {"A\xC7" "AY", Kind::NotText, 1},           // Windows-1254 Ç
        {"\xFF\xFE[\0", Kind::NotText, 0},            // UTF-16 byte-order mark
        {std::string("AB\0C", 4), Kind::NotText, 2},  // NUL
        {"\xC0\xAF", Kind::NotText, 0},                // overlong
        {"\xED\xA0\x80", Kind::NotText, 0},            // surrogate
        {"\xF4\x90\x80\x80", Kind::NotText, 0},        // past U+10FFFF
        {"ok\xC3(", Kind::NotText, 2},               // a lead byte without its continuation
        {"ok\xC3", Kind::CutShort, 2},               // cut at the very end
        {"ok\xF0\x9D\x84", Kind::CutShort, 2},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const vrk::Utf8Check check = vrk::CheckUtf8Text(c.bytes);
        EXPECT_EQ(check.kind, c.kind);
        if (c.kind != Kind::Text) {
            EXPECT_EQ(check.offset, c.offset);
        }
    }
}

}  // namespace
