// Packed BCD: examples, counts out of range, odd nibbles and round trips.
#include "bcd.h"

#include <gtest/gtest.h>

#include "hex.h"

using kvtest::Hex;
using kvtest::ToHex;

namespace {

struct ToBcdCase {
    uint64_t value;
    int n;
    const char* bytes;
};

TEST(IntToBcd, Examples)
{
    // Each byte holds two decimal digits, most significant pair first, over n bytes: 170414 in 3
    // gives 17 04 14, and 100 in 1 keeps only 00.
    const ToBcdCase cases[] = {
        {170414, 3, "170414"},
        {5, 2, "0005"},
        {3039, 2, "3039"},  // reads as the ASCII digits "09"
        {987654, 2, "7654"},  // pairs beyond n are dropped
        {0, 3, "000000"},
        {99, 1, "99"},
        {100, 1, "00"},
        {static_cast<uint64_t>(int64_t{-1}), 3, "551615"},  // last digits of 2^64 - 1
        {18446744073709551615ull, 10, "18446744073709551615"},
    };
    for (const auto& c : cases) {
        const kv::BcdBytes b = kv::IntToBcd(c.value, c.n);
        EXPECT_EQ(ToHex(b.data(), b.size()), c.bytes) << c.value << " in " << c.n;
    }
}

TEST(IntToBcd, CountOutsideRangeGivesNoDigits)
{
    // Counts 0 and 33 both give no bytes.
    EXPECT_EQ(kv::IntToBcd(1, 33).size(), 0u);
    EXPECT_EQ(kv::IntToBcd(1, 0).size(), 0u);
    uint8_t out[2] = {0xAA, 0xAA};
    // On a refused count IntToBcdInto reports false and leaves out untouched.
    EXPECT_FALSE(kv::IntToBcdInto(1, 33, out));
    EXPECT_EQ(out[0], 0xAA);
}

TEST(BcdToInt, ReadsPairsAndOddNibbles)
{
    const struct {
        const char* bytes;
        uint64_t value;
    } cases[] = {
        {"170414", 170414}, {"0C", 12}, {"12", 12}, {"D2", 132}, {"", 0}, {"3039", 3039},
    };
    for (const auto& c : cases) {
        const auto bytes = Hex(c.bytes);
        EXPECT_EQ(kv::BcdToInt(bytes.data(), static_cast<int>(bytes.size())), c.value) << c.bytes;
    }
}

TEST(BcdRoundTrip, GivesValueModuloHundredToTheN)
{
    // The values cross the limits of one byte, 32 bits and 64 bits.
    const uint64_t values[] = {0, 1, 99, 100, 12345678, 999999, 1000000, 4294967295u, 18446744073709551615ull};
    for (uint64_t v : values) {
        uint64_t modulus = 1;
        for (int n = 1; n <= 12; ++n) {
            // 100^9 = 10^18 still fits, but 100^10 does not. From n = 10 the expected value is v
            // itself, since 20 digits hold any uint64_t.
            if (modulus <= UINT64_MAX / 100)
                modulus *= 100;
            else
                modulus = 0;  // 100^n exceeds 64 bits: v is kept whole
            const kv::BcdBytes b = kv::IntToBcd(v, n);
            const uint64_t expected = modulus ? v % modulus : v;
            EXPECT_EQ(kv::BcdToInt(b.data(), n), expected) << v << " in " << n;
        }
    }
}

}  // namespace
