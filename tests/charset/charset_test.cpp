// The text conversion: Turkish letters and every ISO byte round trip, '?' for the rest, the UTF-8 check.
#include "charset.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "hex.h"

using kvtest::ToHex;

namespace {

// Turns a null conversion result into "<null>". A failed conversion then shows as a readable
// mismatch and std::string is never built from a null pointer.
std::string Iso(const char* utf8)
{
    const kv::ConvertedText t = kv::utf8_to_iso8859_9(utf8);
    return t ? std::string(t.get()) : std::string("<null>");
}

// The ISO text goes in as a C string, so any zero byte inside it ends the input there.
std::string Utf8(const std::string& iso)
{
    const kv::ConvertedText t = kv::iso8859_9_to_utf8(iso.c_str());
    return t ? std::string(t.get()) : std::string("<null>");
}

// Compares as hex so that a failure prints bytes outside ASCII readably.
std::string HexOf(const std::string& s)
{
    return ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Each letter must become exactly one byte with the value in the table and then convert back to
// the same UTF-8.
TEST(Charset, TurkishLettersRoundTrip)
{
    const struct {
        const char* utf8;
        uint8_t iso;
    } letters[] = {
        {"ç", 0xE7}, {"Ç", 0xC7}, {"ğ", 0xF0}, {"Ğ", 0xD0}, {"ı", 0xFD}, {"İ", 0xDD},
        {"ö", 0xF6}, {"Ö", 0xD6}, {"ş", 0xFE}, {"Ş", 0xDE}, {"ü", 0xFC}, {"Ü", 0xDC},
    };
    for (const auto& l : letters) {
        const std::string iso = Iso(l.utf8);
        ASSERT_EQ(iso.size(), 1u) << l.utf8;
        EXPECT_EQ(static_cast<uint8_t>(iso[0]), l.iso) << l.utf8;
        EXPECT_EQ(Utf8(iso), l.utf8);
    }
    EXPECT_EQ(Utf8(Iso("Güvenli Alan İletişim Hatası")), "Güvenli Alan İletişim Hatası");
}

// Covers bytes 1 to 255; zero is left out because it would end the C string. Getting all 255 back
// proves that no two bytes map to the same UTF-8 text.
TEST(Charset, EveryIsoByteRoundTrips)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string utf8 = Utf8(all);
    EXPECT_EQ(Iso(utf8.c_str()), all);
}

TEST(Charset, UnconvertibleCharactersBecomeQuestionMarks)
{
    const struct {
        const char* utf8;
        const char* iso;
    } cases[] = {
        {"€", "?"},
        {"5 € ödendi", "5 ? \xF6" "dendi"},  // one odd character does not truncate the text
        {"a\xFF" "b", "a?b"},                // a byte that starts no UTF-8 sequence
        {"a\xC4", "a?"},                     // a sequence cut off at the end
        {"x\xF0\x9F\x98\x80y", "x?y"},      // a four-byte character counts once
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexOf(Iso(c.utf8)), HexOf(c.iso)) << c.utf8;
}

TEST(Charset, WorstCaseGrowthIsTerminated)
{
    // Short texts of letters above 127 double in size; the result still ends in 0.
    for (std::size_t n = 1; n <= 12; ++n) {
        const std::string iso(n, '\xFD');
        const kv::ConvertedText t = kv::iso8859_9_to_utf8(iso.c_str());
        ASSERT_TRUE(t);
        // std::string(t.get()) stops at the first zero byte, so a size of exactly 2n shows that
        // the terminator follows the converted bytes for every n from 1 to 12.
        EXPECT_EQ(std::string(t.get()).size(), 2 * n);
        EXPECT_EQ(HexOf(std::string(t.get(), 2)), "C4B1");
    }
}

// A null input gives a null result, which tests false.
TEST(Charset, NullTextGivesNull)
{
    EXPECT_FALSE(kv::iso8859_9_to_utf8(nullptr));
    EXPECT_FALSE(kv::utf8_to_iso8859_9(nullptr));
}

// Eight threads each make 200 round trips. Each thread counts its failures in its own slot, so no
// counter is shared between threads.
TEST(Charset, ConcurrentCallsDoNotInterfere)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                if (Utf8(Iso("Kısım tanımı yapılmamış")) != "Kısım tanımı yapılmamış")
                    ++failures[t];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

// What the daemon's JSON parse would refuse is no UTF-8 here either.
struct Utf8Case {
    // Also names each instantiated test, so it must stay a valid gtest name of letters, digits and
    // underscores.
    const char* name;
    std::string text;
    bool utf8;
};

// Well-formed cases include ASCII, Turkish letters, multi-byte characters and the highest code
// point. Malformed cases cover stray and cut-off bytes, overlong forms, surrogates and values past
// the Unicode range.
const Utf8Case kUtf8Cases[] = {
    {"Empty", "", true},
    {"Ascii", "ELMA 1 KG", true},
    {"Turkish", "ÇİĞDEM ŞÜÖı", true},
    {"EuroAndEmoji", "\xE2\x82\xAC \xF0\x9F\x8D\x8E", true},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
    {"ByteFF", "ELMA\xFF", false},
    {"IsoLetter", "\xDD" "STANBUL", false},
    {"LoneContinuation", "\x80", false},
    {"CutTwoByteCharacter", "ELMA\xC4", false},
    {"CutThreeByteCharacter", "\xE2\x82", false},
    {"OverlongSlash", "\xC0\xAF", false},
    {"OverlongThreeBytes", "\xE0\x80\xAF", false},
    {"OverlongFourBytes", "\xF0\x80\x80\xAF", false},
    {"Surrogate", "\xED\xA0\x80", false},
    {"BeyondUnicode", "\xF4\x90\x80\x80", false},
    {"LeadWithoutContinuation", "\xC4" "A", false},
};

class Utf8CheckTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8CheckTest, TellsWellFormedUtf8)
{
    EXPECT_EQ(kv::IsUtf8(GetParam().text), GetParam().utf8);
}

// Names each instance after its case's name, so a failure report shows which row failed.
INSTANTIATE_TEST_SUITE_P(Charset, Utf8CheckTest, testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
