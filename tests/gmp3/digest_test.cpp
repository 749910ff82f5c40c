// SHA-256 and HMAC-SHA256 against known answers, and missing inputs.
#include "digest.h"

#include <gtest/gtest.h>
#include <string>

#include "gmp3_uncalled.h"
#include "hex.h"

using kvtest::Hex;
using kvtest::ToHex;

namespace {

// The characters of text as bytes, without a terminator.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(HmacSha256, Rfc4231Cases)
{
    const struct {
        const char* name;
        std::vector<uint8_t> key;
        std::vector<uint8_t> data;
        const char* mac;
    } cases[] = {
        {"case 1", std::vector<uint8_t>(20, 0x0B), Bytes("Hi There"),
         "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7"},
        {"case 2", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
         "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843"},
        {"case 6 (key longer than the block)", std::vector<uint8_t>(131, 0xAA),
         Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60E431591EE0B67F0D8A26AACBF5B77F8E0BC6213728C5140546040F0EE37F54"},
    };
    for (const auto& c : cases) {
        // The result tests false on failure and otherwise holds the 32-byte MAC.
        const auto mac = kv::HmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size());
        ASSERT_TRUE(mac) << c.name;
        EXPECT_EQ(ToHex(mac->data(), mac->size()), c.mac) << c.name;

        const auto expected = Hex(c.mac);
        // Matches computes the MAC and compares all 32 expected bytes, so flipping one bit of the
        // last byte fails, and a null expected pointer fails too.
        EXPECT_TRUE(kv::HmacSha256Matches(c.key.data(), c.key.size(), c.data.data(), c.data.size(), expected.data()));
        auto wrong = expected;
        wrong[31] ^= 1;
        EXPECT_FALSE(kv::HmacSha256Matches(c.key.data(), c.key.size(), c.data.data(), c.data.size(), wrong.data()));
        EXPECT_FALSE(kv::HmacSha256Matches(c.key.data(), c.key.size(), c.data.data(), c.data.size(), nullptr));
    }
}

TEST(HmacSha256, MissingKeyOrDataOfSomeLengthIsAFailure)
{
    const uint8_t bytes[32] = {};
    // A null pointer with a nonzero length fails, whether it is the key or the data.
    EXPECT_FALSE(kv::HmacSha256(nullptr, 32, bytes, sizeof bytes));
    EXPECT_FALSE(kv::HmacSha256(bytes, sizeof bytes, nullptr, 5));
    // Nothing of length zero is the HMAC of the empty message (Python's hmac module).
    const auto empty = kv::HmacSha256(bytes, sizeof bytes, nullptr, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(ToHex(empty->data(), empty->size()), "B613679A0814D9EC772F95D778C35FC5FF1697C493715653C6C712144292C5AD");
    uint8_t out[32];
    // A null input with length 3 fails here too.
    EXPECT_FALSE(kv::Sha256(nullptr, 3, out));
}

TEST(Sha256, KnownDigest)
{
    // FIPS 180-2 example "abc".
    uint8_t out[32];
    // Writes the 32-byte digest of the three characters.
    kv::Kv_CRYPTO_SHA256(reinterpret_cast<const uint8_t*>("abc"), 3, out);
    EXPECT_EQ(ToHex(out, 32), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

}  // namespace
