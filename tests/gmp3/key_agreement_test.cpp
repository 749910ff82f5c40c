// Diffie-Hellman over group 14 and the session key derivation, with known answers.
#include "key_agreement.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/param_build.h>

#include "hex.h"

using kvtest::Hex;
using kvtest::ToHex;

namespace {

// RFC 3526, section 3: the 2048-bit MODP group.
const char kRfc3526Prime[] =
    "FFFFFFFF FFFFFFFF C90FDAA2 2168C234 C4C6628B 80DC1CD1"
    "29024E08 8A67CC74 020BBEA6 3B139B22 514A0879 8E3404DD"
    "EF9519B3 CD3A431B 302B0A6D F25F1437 4FE1356D 6D51C245"
    "E485B576 625E7EC6 F44C42E9 A637ED6B 0BFF5CB6 F406B7ED"
    "EE386BFB 5A899FA5 AE9F2411 7C4B1FE6 49286651 ECE45B3D"
    "C2007CB8 A163BF05 98DA4836 1C55D39A 69163FA8 FD24CF5F"
    "83655D23 DCA3AD96 1C62F356 208552BB 9ED52907 7096966D"
    "670C354E 4ABC9804 F1746C08 CA18217C 32905E46 2E36CE3B"
    "E39E772C 180E8603 9B2783A2 EC07A28F B5C55DF0 6F4C52C9"
    "DE2BCBF6 95581718 3995497C EA956AE5 15D22618 98FA0510"
    "15728E5A 8AACAA68 FFFFFFFF FFFFFFFF";

std::string BnParamHex(const kv::DhKeyPair& key, const char* name)
{
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), name, &raw) != 1)
        return "none";
    const kv::BignumPtr value(raw);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(BN_num_bytes(value.get())));
    BN_bn2bin(value.get(), bytes.data());
    return ToHex(bytes);
}

// A key pair of the group with the chosen private value x and public value 2^x
// (exact while 2^x < p): lets a test pick a public value with leading zero bytes.
kv::DhKeyPair KeyPairWithPowerOfTwo(int x)
{
    kv::BignumPtr priv(BN_new());
    kv::BignumPtr pub(BN_new());
    BN_set_word(priv.get(), static_cast<BN_ULONG>(x));
    BN_set_bit(pub.get(), x);
    std::unique_ptr<OSSL_PARAM_BLD, kv::OpenSslFree<OSSL_PARAM_BLD_free>> build(OSSL_PARAM_BLD_new());
    OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "modp_2048", 0);
    OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get());
    OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.get());
    std::unique_ptr<OSSL_PARAM, kv::OpenSslFree<OSSL_PARAM_free>> params(OSSL_PARAM_BLD_to_param(build.get()));
    kv::EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx.get());
    EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get());
    return kv::DhKeyPair(key);
}

TEST(DiffieHellman, GroupIsRfc3526Group14)
{
    const kv::DhKeyPair params = kv::Kv_CRYPTO_DH_Create();
    ASSERT_TRUE(params);
    EXPECT_EQ(BnParamHex(params, OSSL_PKEY_PARAM_FFC_P), ToHex(Hex(kRfc3526Prime)));
    EXPECT_EQ(BnParamHex(params, OSSL_PKEY_PARAM_FFC_G), "02");

    const kv::DhKeyPair pair = kv::Kv_CRYPTO_DH_GenerateKey();
    ASSERT_TRUE(pair);
    EXPECT_EQ(BnParamHex(pair, OSSL_PKEY_PARAM_FFC_P), ToHex(Hex(kRfc3526Prime)));
}

TEST(DiffieHellman, BothSidesAgreeAndTheSecretStandsAtTheStart)
{
    const kv::DhKeyPair host = kv::Kv_CRYPTO_DH_GenerateKey();
    const kv::DhKeyPair device = kv::Kv_CRYPTO_DH_GenerateKey();
    ASSERT_TRUE(host && device);
    uint8_t hostPublic[256];
    uint8_t devicePublic[256];
    ASSERT_TRUE(kv::WriteDhPublicValue(host, hostPublic));
    ASSERT_TRUE(kv::WriteDhPublicValue(device, devicePublic));
    EXPECT_NE(ToHex(hostPublic, 256), ToHex(devicePublic, 256));

    uint8_t hostSecret[256] = {};
    uint8_t deviceSecret[256] = {};
    const int hostLength = kv::Kv_CRYPTO_DH_CalculateSharedSecret(hostSecret, devicePublic, host);
    const int deviceLength = kv::Kv_CRYPTO_DH_CalculateSharedSecret(deviceSecret, hostPublic, device);
    ASSERT_GT(hostLength, 200);
    ASSERT_LE(hostLength, 256);
    EXPECT_EQ(hostLength, deviceLength);
    EXPECT_EQ(ToHex(hostSecret, 256), ToHex(deviceSecret, 256));
    EXPECT_NE(hostSecret[0], 0);  // minimal form: no leading zero byte
}

TEST(DiffieHellman, ShortPublicValueIsPaddedOnTheLeft)
{
    // 2^1000 takes 126 bytes: 01 followed by 125 zero bytes.
    const kv::DhKeyPair small = KeyPairWithPowerOfTwo(1000);
    ASSERT_TRUE(small);
    uint8_t value[256];
    ASSERT_TRUE(kv::WriteDhPublicValue(small, value));
    std::vector<uint8_t> expected(256, 0);
    expected[130] = 0x01;
    EXPECT_EQ(ToHex(value, 256), ToHex(expected));

    // The other side reads the 256 bytes as the same number, so both agree.
    const kv::DhKeyPair other = kv::Kv_CRYPTO_DH_GenerateKey();
    uint8_t otherPublic[256];
    ASSERT_TRUE(kv::WriteDhPublicValue(other, otherPublic));
    uint8_t a[256] = {};
    uint8_t b[256] = {};
    ASSERT_GT(kv::Kv_CRYPTO_DH_CalculateSharedSecret(a, value, other), 0);
    ASSERT_GT(kv::Kv_CRYPTO_DH_CalculateSharedSecret(b, otherPublic, small), 0);
    EXPECT_EQ(ToHex(a, 256), ToHex(b, 256));
}

TEST(DiffieHellman, InvalidPeerValuesAreRefused)
{
    const kv::DhKeyPair own = kv::Kv_CRYPTO_DH_GenerateKey();
    ASSERT_TRUE(own);
    const auto p = Hex(kRfc3526Prime);
    auto pMinusOne = p;
    pMinusOne[255] = 0xFE;
    const std::vector<uint8_t> zero(256, 0);
    std::vector<uint8_t> one(256, 0);
    one[255] = 1;
    const std::vector<uint8_t> tooLong(257, 0x11);
    const struct {
        const char* name;
        std::vector<uint8_t> value;
    } cases[] = {{"0", zero}, {"1", one}, {"p - 1", pMinusOne}, {"p", p}, {"257 bytes", tooLong}, {"empty", {}}};
    for (const auto& c : cases) {
        uint8_t secret[256] = {};
        EXPECT_LT(kv::Kv_CRYPTO_DH_CalculateSharedSecret(secret, c.value, own), 0) << c.name;
        EXPECT_EQ(ToHex(secret, 256), std::string(512, '0')) << c.name;
    }
    uint8_t secret[256] = {};
    EXPECT_LT(kv::Kv_CRYPTO_DH_CalculateSharedSecret(secret, one, kv::DhKeyPair()), 0);
}

TEST(PHash, Tls12PrfSha256Vector)
{
    // The published TLS 1.2 PRF (P_SHA256) test vector: secret, label
    // "test label", seed; the first 32 bytes of its output.
    const auto secret = Hex("9bbe436ba940f017b17652849a71db35");
    const auto seed = Hex("a0ba9f936cda311827a6f796ffd5198c");
    const std::string label = "test label";
    const auto out = kv::P_HashWithLabel(secret.data(), secret.size(), reinterpret_cast<const uint8_t*>(label.data()),
                                         label.size(), seed.data(), seed.size());
    ASSERT_TRUE(out);
    EXPECT_EQ(ToHex(out->data(), out->size()), "E3F229BA727BE17B8D122620557CD453C2AAB21D07C3D495329B52D4E61EDB5A");

    std::vector<uint8_t> joined(label.begin(), label.end());
    joined.insert(joined.end(), seed.begin(), seed.end());
    const auto direct = kv::P_Hash(secret.data(), secret.size(), joined.data(), joined.size());
    ASSERT_TRUE(direct);
    EXPECT_EQ(*direct, *out);

    // HMAC zero-pads short keys: 16 key bytes and the same bytes followed by 16
    // zeros give the same block.
    std::vector<uint8_t> padded = secret;
    padded.resize(32, 0);
    EXPECT_EQ(*kv::P_Hash(padded.data(), padded.size(), joined.data(), joined.size()), *direct);
}

class DeriveSessionKeysTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 200; ++i)
            secret[i] = static_cast<uint8_t>(i * 7 + 3);  // a 200-byte secret in its 256-byte buffer
        std::memcpy(deviceNonce, "DEVICE-NONCE-16B", 16);
        std::memcpy(hostNonce, "HOSTNONCE0123456", 16);
    }
    uint8_t secret[256] = {};
    uint8_t deviceNonce[16];
    uint8_t hostNonce[16];
};

TEST_F(DeriveSessionKeysTest, KnownAnswer)
{
    // Computed once with Python's hmac module:
    //   p_hash = lambda k, s: hmac(k, hmac(k, s, sha256) + s, sha256)
    //   seed = host + device; ms = p_hash(secret, b"GMP-3 istek" + seed)
    //   kh = p_hash(ms, L + seed); iv = p_hash(kh, L + seed)[:16]; ke = p_hash(iv, L + seed)
    //   with L = b"GMP-3 anahtarlar" and secret the 256-byte buffer.
    kv::SessionKeys keys;
    std::memset(&keys, 0xAB, sizeof keys);
    uint8_t iv[16] = {};
    ASSERT_EQ(kv::DeriveSessionKeys(secret, deviceNonce, hostNonce, iv, keys), 0);
    EXPECT_EQ(ToHex(keys.MasterSecret, 32), "335BB9A12798869839DAFD10A71CD4AE6F8BF860BBCCC32FFD7BDEA3565DF682");
    EXPECT_EQ(ToHex(keys.Key_HMAC, 32), "1845DDA73EF2CA8B165D8C6ED4FB07E626D79A6FB3523A43042ABC19507F17F3");
    EXPECT_EQ(ToHex(keys.IV, 16), "4EBD51B13EE430CE931D0071E9D28384");
    EXPECT_EQ(ToHex(keys.Key_ENC, 32), "37C5F989CFECD7B102A0CE34D95D9EDD0042D05AA9BE6DEBB7D566FD1A82563C");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(keys.seed), 32), "HOSTNONCE0123456DEVICE-NONCE-16B");
    EXPECT_EQ(ToHex(iv, 16), ToHex(keys.IV, 16));

    // Keyed by the full 32 bytes of the third step, Key_ENC would differ.
    EXPECT_NE(ToHex(keys.Key_ENC, 32), "B9F42D09021FE08CA0347A388E73AED3EF4AE650C56A2CAF371B091375A9900E");
}

TEST_F(DeriveSessionKeysTest, DependsOnNonceOrderAndTheWholeSecretBuffer)
{
    kv::SessionKeys reference;
    kv::SessionKeys again;
    kv::SessionKeys swapped;
    kv::SessionKeys shifted;
    uint8_t iv[16];
    ASSERT_EQ(kv::DeriveSessionKeys(secret, deviceNonce, hostNonce, iv, reference), 0);
    ASSERT_EQ(kv::DeriveSessionKeys(secret, deviceNonce, hostNonce, iv, again), 0);
    ASSERT_EQ(kv::DeriveSessionKeys(secret, hostNonce, deviceNonce, iv, swapped), 0);
    EXPECT_EQ(std::memcmp(&reference, &again, sizeof reference), 0);
    EXPECT_NE(ToHex(reference.Key_ENC, 32), ToHex(swapped.Key_ENC, 32));

    // The same secret left-aligned and right-aligned in the buffer are different keys.
    uint8_t rightAligned[256] = {};
    std::memcpy(rightAligned + 56, secret, 200);
    ASSERT_EQ(kv::DeriveSessionKeys(rightAligned, deviceNonce, hostNonce, iv, shifted), 0);
    EXPECT_NE(ToHex(reference.MasterSecret, 32), ToHex(shifted.MasterSecret, 32));
}

}  // namespace
