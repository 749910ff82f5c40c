// AES-256-CBC: the padding, IVs from integers, known vectors through the slots, and failures.
#include "cipher.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gmp3_uncalled.h"
#include "hex.h"
#include "key_store.h"

using kvtest::Hex;
using kvtest::ToHex;

namespace {

// NIST SP 800-38A, F.2.5 and F.2.6 (CBC-AES256), IV 00 01 .. 0F.
const char kNistKey[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
// Four 16-byte blocks; the space between the halves of each line is ignored by Hex.
const char kNistPlain[] =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
// The expected ciphertext of kNistPlain under kNistKey with IV 00 to 0F.
const char kNistCipher[] =
    "F58C4C04D6E5F1BA779EABFB5F7BFBD69CFC4E967EDB808D679F777BC6702C7D"
    "39F23369A9D9BACFA530E26304231461B2EB05E2C39BE9FCDA6C19078C6A9D1B";

// SetUp loads the NIST key into this slot, and TearDown writes zeros over it, so no other test
// finds the key there.
constexpr int kTestSlot = 8;

class CipherTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kv::Kv_CRYPTO_SetKey(kTestSlot, Hex(kNistKey).data()), 0); }
    void TearDown() override
    {
        const uint8_t zeros[32] = {};
        kv::Kv_CRYPTO_SetKey(kTestSlot, zeros);
    }
    // Each test gets a fresh copy of IV 00 01 .. 0F, so a call that changed it would not affect
    // the next test.
    std::vector<uint8_t> iv = Hex("000102030405060708090A0B0C0D0E0F");
};

TEST(Padding, AddPaddingTable)
{
    const struct {
        std::size_t length;
        std::size_t padBytes;
        uint8_t padValue;
    } cases[] = {{0, 32, 0x20}, {1, 31, 0x1F}, {30, 2, 0x02}, {31, 1, 0x01},
                 {32, 32, 0x20}, {40, 24, 0x18}, {1201, 15, 0x0F}, {1810, 14, 0x0E}};
    for (const auto& c : cases) {
        std::vector<uint8_t> data(c.length, 0xA5);
        std::vector<uint8_t> out;
        ASSERT_EQ(kv::Kv_CRYPTO_AddPadding(data.data(), data.size(), out), 0);
        ASSERT_EQ(out.size(), c.length + c.padBytes) << c.length;
        EXPECT_EQ(out.size() % 32, 0u);
        // The padding comes before the data, and every padding byte holds the number of padding
        // bytes.
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(c.padBytes)),
                  std::vector<uint8_t>(c.padBytes, c.padValue))
            << c.length;
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + static_cast<long>(c.padBytes), out.end()), data);
    }
    std::vector<uint8_t> out;
    // A null pointer with a nonzero length is refused with 1.
    EXPECT_EQ(kv::Kv_CRYPTO_AddPadding(nullptr, 5, out), 1) << "no data to read";
}

TEST(Padding, RemovePaddingTable)
{
    const struct {
        const char* input;
        int result;
        const char* rest;
    } cases[] = {
        {"", 1, ""},                                 // nothing to read
        {"05 05 05 05 05 AA BB", 0, "AABB"},         // five padding bytes dropped
        {"05 05 05 07 05 AA BB", 1, ""},             // a padding byte differs
        {"00 AA BB", 0, "AABB"},                     // 0 and 1 drop one byte
        {"01 AA BB", 0, "AABB"},
        {"02 02", 1, ""},                            // no data byte after the padding
        {"02 02 AA", 0, "AA"},
        {"FF 01", 1, ""},                            // padding longer than the data
    };
    for (const auto& c : cases) {
        const auto in = Hex(c.input);
        // out starts non-empty, so a success must replace its contents rather than add to them.
        std::vector<uint8_t> out = {0x99};
        EXPECT_EQ(kv::Kv_CRYPTO_RemovePadding(in.data(), in.size(), out), c.result) << c.input;
        if (c.result == 0) {
            EXPECT_EQ(ToHex(out), c.rest) << c.input;
        }
    }
    const std::vector<uint8_t> onlyPadding(32, 0x20);
    std::vector<uint8_t> out;
    // 32 bytes of 0x20 are only padding and leave no data, so the removal fails.
    EXPECT_EQ(kv::Kv_CRYPTO_RemovePadding(onlyPadding.data(), onlyPadding.size(), out), 1);
}

TEST(Iv, MakeIvFromInt)
{
    uint8_t iv[16];
    // -1 gives an all-zero IV; otherwise the odd positions hold their index and the even positions
    // hold the index plus the integer, so 5 gives 05 01 07 03.
    kv::MakeIvFromInt(-1, iv);
    EXPECT_EQ(ToHex(iv, 16), std::string(32, '0'));
    kv::MakeIvFromInt(0, iv);
    EXPECT_EQ(ToHex(iv, 16), "000102030405060708090A0B0C0D0E0F");
    kv::MakeIvFromInt(5, iv);
    EXPECT_EQ(ToHex(iv, 16), "0501070309050B070D090F0B110D130F");
    // Example for 250: the bytes are 250+0 = FA, 01, 250+2 = FC and 03.
    kv::MakeIvFromInt(250, iv);
    EXPECT_EQ(ToHex(iv, 4), "FA01FC03");
}

TEST_F(CipherTest, NistVectorsThroughSlotAndIv)
{
    const auto plain = Hex(kNistPlain);
    uint8_t out[64];
    std::size_t outLength = 0;
    // The final 0 means no padding, so 64 bytes of input give exactly 64 bytes of output.
    ASSERT_EQ(kv::Kv_CRYPTO_EncryptAES_Generic(kTestSlot, plain.data(), plain.size(), iv.data(), out, sizeof out,
                                               &outLength, 0),
              0);
    EXPECT_EQ(ToHex(out, outLength), kNistCipher);

    const auto cipher = Hex(kNistCipher);
    ASSERT_EQ(kv::Kv_CRYPTO_DecryptAES_Generic(kTestSlot, cipher.data(), cipher.size(), iv.data(), out, sizeof out,
                                               &outLength, 0),
              0);
    EXPECT_EQ(ToHex(out, outLength), ToHex(plain));

    // The numbered IV 0 is the same IV.
    ASSERT_EQ(kv::Kv_CRYPTO_EncryptAES(kTestSlot, plain.data(), plain.size(), 0, out, sizeof out, &outLength), 0);
    EXPECT_EQ(ToHex(out, outLength), kNistCipher);
    ASSERT_EQ(kv::Kv_CRYPTO_DecryptAES(kTestSlot, cipher.data(), cipher.size(), 0, out, sizeof out, &outLength, 0),
              0);
    EXPECT_EQ(ToHex(out, outLength), ToHex(plain));
}

TEST_F(CipherTest, ChainingAdvancesTheIvOfTheLowLevelCall)
{
    const auto key = Hex(kNistKey);
    const auto plain = Hex(kNistPlain);
    std::vector<uint8_t> chain = iv;
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    // The low-level call updates the IV buffer in place to continue the chain, so encrypting the
    // two 32-byte halves one after the other equals encrypting the whole.
    ASSERT_TRUE(kv::AesCbc256Crypt(1, plain.data(), 32, key.data(), chain.data(), first));
    ASSERT_TRUE(kv::AesCbc256Crypt(1, plain.data() + 32, 32, key.data(), chain.data(), second));
    EXPECT_EQ(ToHex(first) + ToHex(second), kNistCipher);
}

TEST_F(CipherTest, PaddedRoundTripKeepsTheCallersIv)
{
    const std::vector<uint8_t> plain(30, 0x41);
    const std::vector<uint8_t> ivBefore = iv;
    uint8_t cipher[64];
    std::size_t cipherLength = 0;
    // With padding on, 30 bytes gain 2 bytes of 0x02 and encrypt to one 32-byte unit.
    ASSERT_EQ(kv::Kv_CRYPTO_EncryptAES_Generic(kTestSlot, plain.data(), plain.size(), iv.data(), cipher,
                                               sizeof cipher, &cipherLength, 1),
              0);
    EXPECT_EQ(cipherLength, 32u);
    // Unlike AesCbc256Crypt, the generic call leaves the caller's IV buffer as it was.
    EXPECT_EQ(iv, ivBefore);

    uint8_t back[64];
    std::size_t backLength = 0;
    ASSERT_EQ(kv::Kv_CRYPTO_DecryptAES_Generic(kTestSlot, cipher, cipherLength, iv.data(), back, sizeof back,
                                               &backLength, 1),
              0);
    EXPECT_EQ(std::vector<uint8_t>(back, back + backLength), plain);
    EXPECT_EQ(iv, ivBefore);

    // Every message of a session starts the chain afresh: same input, same output.
    uint8_t again[64];
    std::size_t againLength = 0;
    kv::Kv_CRYPTO_EncryptAES_Generic(kTestSlot, plain.data(), plain.size(), iv.data(), again, sizeof again,
                                     &againLength, 1);
    EXPECT_EQ(ToHex(again, againLength), ToHex(cipher, cipherLength));
}

TEST_F(CipherTest, PartialBlockWithoutPaddingIsZeroFilled)
{
    const auto plain = Hex(kNistPlain);
    std::vector<uint8_t> zeroFilled(plain.begin(), plain.begin() + 20);
    // Without padding, the 20 bytes encrypt as if zeros were added up to 32, giving the same 32
    // output bytes as the zero-filled input.
    zeroFilled.resize(32, 0);
    uint8_t a[32];
    uint8_t b[32];
    std::size_t aLength = 0;
    std::size_t bLength = 0;
    ASSERT_EQ(kv::Kv_CRYPTO_EncryptAES_Generic(kTestSlot, plain.data(), 20, iv.data(), a, sizeof a, &aLength, 0), 0);
    ASSERT_EQ(kv::Kv_CRYPTO_EncryptAES_Generic(kTestSlot, zeroFilled.data(), 32, iv.data(), b, sizeof b, &bLength, 0),
              0);
    EXPECT_EQ(aLength, 32u);
    EXPECT_EQ(ToHex(a, aLength), ToHex(b, bLength));
}

TEST_F(CipherTest, SessionKcvIsTheEncryptionOfOnes)
{
    // Computed once with Python's cryptography package:
    // Cipher(AES(key), CBC(bytes(range(16)))).encryptor().update(b'\xff' * 32)
    const std::vector<uint8_t> ones(32, 0xFF);
    uint8_t kcv[32];
    std::size_t kcvLength = 0;
    ASSERT_EQ(kv::Kv_CRYPTO_EncryptAES_Generic(kTestSlot, ones.data(), ones.size(), iv.data(), kcv, sizeof kcv,
                                               &kcvLength, 0),
              0);
    EXPECT_EQ(ToHex(kcv, kcvLength), "F0A2DAB46197FEB20B6307479F80533AB6C8FF3EEAE93A0F0CE2F28EF6161336");

    uint8_t terminalKcv[3];
    // A three-byte check value for the NIST key with argument 0.
    ASSERT_TRUE(kv::TerminalKeyKcv(Hex(kNistKey).data(), 0, terminalKcv));
    EXPECT_EQ(ToHex(terminalKcv, 3), "B7BF3A");
}

TEST_F(CipherTest, FailuresAreReportedAndLeaveTheOutputAlone)
{
    const std::vector<uint8_t> plain(40, 0x33);
    uint8_t out[64];
    std::fill(std::begin(out), std::end(out), 0xEE);
    std::size_t outLength = 12345;

    // Output capacity below the padded length (64).
    EXPECT_EQ(kv::Kv_CRYPTO_EncryptAES_Generic(kTestSlot, plain.data(), plain.size(), iv.data(), out, 63,
                                               &outLength, 1),
              1);
    // Slots without an AES key.
    for (int slot : {-1, 0, 4, 10})
        EXPECT_EQ(kv::Kv_CRYPTO_EncryptAES_Generic(slot, plain.data(), 32, iv.data(), out, sizeof out, &outLength, 0),
                  1)
            << slot;
    // Ciphertext that is not whole blocks.
    EXPECT_EQ(kv::Kv_CRYPTO_DecryptAES_Generic(kTestSlot, plain.data(), 33, iv.data(), out, sizeof out, &outLength, 0),
              1);
    EXPECT_EQ(kv::Kv_CRYPTO_DecryptAES_Generic(kTestSlot, plain.data(), 0, iv.data(), out, sizeof out, &outLength, 1),
              1);
    // None of the failed calls above wrote to outLength or out.
    EXPECT_EQ(outLength, 12345u);
    EXPECT_EQ(out[0], 0xEE);

    // Decryption output above the capacity.
    uint8_t cipher[64];
    std::size_t cipherLength = 0;
    ASSERT_EQ(kv::Kv_CRYPTO_EncryptAES_Generic(kTestSlot, plain.data(), plain.size(), iv.data(), cipher,
                                               sizeof cipher, &cipherLength, 1),
              0);
    // The 64-byte ciphertext decrypts to 40 bytes after padding removal, and the capacity is
    // checked against those 40, so 39 fails and 40 succeeds.
    EXPECT_EQ(kv::Kv_CRYPTO_DecryptAES_Generic(kTestSlot, cipher, cipherLength, iv.data(), out, 39, &outLength, 1), 1);
    EXPECT_EQ(kv::Kv_CRYPTO_DecryptAES_Generic(kTestSlot, cipher, cipherLength, iv.data(), out, 40, &outLength, 1), 0);
    EXPECT_EQ(outLength, 40u);
}

TEST_F(CipherTest, BadPaddingPrintsAndFails)
{
    // The leading 0x6B asks to drop 107 bytes of 0x6B, which the 64 decrypted bytes cannot supply,
    // so padding removal fails.
    const auto cipher = Hex(kNistCipher);  // decrypts to data whose first byte is 0x6B
    uint8_t out[64];
    std::fill(std::begin(out), std::end(out), 0xEE);
    std::size_t outLength = 7;
    int result = 0;
    const std::string printed = kvtest::CaptureStdout([&] {
        result = kv::Kv_CRYPTO_DecryptAES_Generic(kTestSlot, cipher.data(), cipher.size(), iv.data(), out, sizeof out,
                                                  &outLength, 1);
    });
    EXPECT_EQ(result, 1);
    // The padding failure prints this line to stdout, and out and outLength stay as they were.
    EXPECT_EQ(printed, "Clear padding error!\n");
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(outLength, 7u);
}

}  // namespace
