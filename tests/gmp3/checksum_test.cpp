// The terminal checksum, the XOR byte, hex dumps and integer texts.
#include "checksum.h"
#include "dump.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "gmp3_uncalled.h"
#include "hex.h"

namespace {

TEST(Checksum16, KnownValues)
{
    const char* abc = "abc";
    // An empty range gives 0x00FF, not zero, and the range form and the pointer-and-length form
    // agree on both inputs.
    EXPECT_EQ(kv::Checksum16(abc, abc), 0x00FFu);
    EXPECT_EQ(kv::Checksum16(abc, abc + 3), 0x4725u);
    EXPECT_EQ(kv::Checksum16Buffer(abc, 0), 0x00FFu);
    EXPECT_EQ(kv::Checksum16Buffer(abc, 3), 0x4725u);
}

TEST(Checksum16, StaysWithinSixteenBits)
{
    uint8_t all[256];
    // Bytes run down from 255 to 0, and n steps through 0, 17, 34 and so on up to 255, so both
    // short and long inputs are covered.
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(255 - i);
    for (std::size_t n = 0; n <= sizeof all; n += 17)
        EXPECT_LE(kv::Checksum16Buffer(all, n), 0xFFFFu);
}

TEST(XorBytes, CombinesAllBytes)
{
    const auto bytes = kvtest::Hex("01 02 04 80 FF");
    EXPECT_EQ(kv::XorBytes(bytes.data(), bytes.size()), 0x01 ^ 0x02 ^ 0x04 ^ 0x80 ^ 0xFF);
    // Zero length gives 0, the identity of XOR.
    EXPECT_EQ(kv::XorBytes(bytes.data(), 0), 0);
}

TEST(HexDump, SixteenBytesMakeOneLineAndAnEmptyOne)
{
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(0xF0 + i);
    // With flag 0 each byte is printed as two hex digits and a space; a full line of 16 bytes is
    // followed by one more, empty line.
    const std::string text = kvtest::Capture([&](std::FILE* out) { kv::HexDump(out, "Sent", bytes, 16, 0); });
    EXPECT_EQ(text,
              "Sent => BufLen:16\n"
              "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF \n"
              "\n");
}

TEST(HexDump, FlagShowsCharactersAndShortDumpsEndWithOneBreak)
{
    const uint8_t bytes[] = {'A', 'b'};
    // Flag 1 adds the character in brackets, so each byte takes six characters.
    EXPECT_EQ(kvtest::Capture([&](std::FILE* out) { kv::HexDump(out, "T", bytes, 2, 1); }),
              "T => BufLen:2\n41(A) 62(b) \n");
    // Zero bytes still print the header and one line break.
    EXPECT_EQ(kvtest::Capture([&](std::FILE* out) { kv::HexDump(out, "E", bytes, 0, 0); }), "E => BufLen:0\n\n");
}

// A dump goes out in one write, however many bytes it shows: it costs one
// call and never mixes with another thread's output.
TEST(HexDump, IsWrittenInOneCall)
{
    std::vector<uint8_t> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37);
    for (const int flag : {0, 1}) {
        const kvtest::Writes w = kvtest::CaptureWrites([&](std::FILE* out) { kv::HexDump(out, "D", bytes.data(), 100, flag); });
        EXPECT_EQ(w.calls, 1) << flag;
        EXPECT_EQ(w.text, kvtest::Capture([&](std::FILE* out) { kv::HexDump(out, "D", bytes.data(), 100, flag); }));
        // Example for 100 bytes: the header, then 3 or 6 characters per byte, one break after each
        // of the 6 full lines of 16, and one final break.
        EXPECT_EQ(w.text.size(), std::string("D => BufLen:100\n").size() + 100 * (flag ? 6 : 3) + 100 / 16 + 1);
    }
}

TEST(IntToString, Decimal)
{
    EXPECT_EQ(kv::IntToString(-42), "-42");
    // INT_MAX converts without overflow.
    EXPECT_EQ(kv::IntToString(2147483647), "2147483647");
}

}  // namespace
