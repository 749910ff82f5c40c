// Diffie-Hellman over MODP group 14 through OpenSSL, and the session keys derived with P_SHA256.
#include "key_agreement.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/param_build.h>

namespace kv {
namespace {

// RFC 3526 group 14 by OpenSSL's name for it (not the RFC 7919 "ffdhe2048").
constexpr char kGroupName[] = "modp_2048";
// Hashed without a terminator.
constexpr std::string_view kMasterLabel = "GMP-3 istek";
// Used for the three steps after the master secret; as a string_view its size excludes any
// terminator.
constexpr std::string_view kKeysLabel = "GMP-3 anahtarlar";

using ParamBuildPtr = std::unique_ptr<OSSL_PARAM_BLD, OpenSslFree<OSSL_PARAM_BLD_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, OpenSslFree<OSSL_PARAM_free>>;

// A key of the group from parameters (the group name, and a public value when given).
EvpPkeyPtr KeyFromData(int selection, const BIGNUM* publicValue)
{
    // Any failed allocation or push returns nullptr; the unique_ptr wrappers free whatever was
    // built so far.
    ParamBuildPtr build(OSSL_PARAM_BLD_new());
    if (!build || OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, kGroupName, 0) != 1 ||
        (publicValue && OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PUB_KEY, publicValue) != 1))
        return nullptr;
    ParamsPtr params(OSSL_PARAM_BLD_to_param(build.get()));
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1)
        return nullptr;
    // EvpPkeyPtr takes ownership of the key that EVP_PKEY_fromdata allocated.
    return EvpPkeyPtr(key);
}

}  // namespace

DhKeyPair Kv_CRYPTO_DH_Create()
{
    // Only the group parameters, with no key pair; GenerateKey uses them as the template for key
    // generation.
    return KeyFromData(EVP_PKEY_KEY_PARAMETERS, nullptr);
}

DhKeyPair Kv_CRYPTO_DH_GenerateKey()
{
    const DhKeyPair params = Kv_CRYPTO_DH_Create();
    if (!params)
        return nullptr;
    // A fresh private and public value is drawn on each call, so two calls give different key
    // pairs.
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, params.get(), nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_generate(ctx.get(), &key) != 1)
        return nullptr;
    return DhKeyPair(key);
}

bool WriteDhPublicValue(const DhKeyPair& own, uint8_t out[kDhValueLength])
{
    BIGNUM* raw = nullptr;
    if (!own || EVP_PKEY_get_bn_param(own.get(), OSSL_PKEY_PARAM_PUB_KEY, &raw) != 1)
        return false;
    // value takes ownership of the BIGNUM. BN_bn2binpad returns -1 when the value needs more than
    // kDhValueLength bytes, so an oversized value yields false rather than a cut number.
    const BignumPtr value(raw);
    // Left-padded: a value with a leading zero byte keeps its magnitude.
    return BN_bn2binpad(value.get(), out, static_cast<int>(kDhValueLength)) == static_cast<int>(kDhValueLength);
}

int Kv_CRYPTO_DH_CalculateSharedSecret(uint8_t out[kDhValueLength], std::span<const uint8_t> peerPublic,
                                       const DhKeyPair& own)
{
    // The peer's value may be shorter than kDhValueLength (leading zeros dropped) but not empty or
    // longer; a null own or out also gives kNoLength.
    if (!own || !out || peerPublic.empty() || peerPublic.size() > kDhValueLength)
        return kNoLength;
    const BignumPtr value(BN_bin2bn(peerPublic.data(), static_cast<int>(peerPublic.size()), nullptr));
    if (!value)
        return kNoLength;
    const EvpPkeyPtr peer = KeyFromData(EVP_PKEY_PUBLIC_KEY, value.get());
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    // The first derive, with a null buffer, only reports the size; the second writes the secret.
    std::size_t length = 0;
    // Unpadded: the minimal big-endian form of the secret. The peer's value is
    // validated (range and subgroup) before use.
    if (!peer || !ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_dh_pad(ctx.get(), 0) != 1 ||
        EVP_PKEY_derive_set_peer_ex(ctx.get(), peer.get(), 1) != 1 || EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1 ||
        length == 0 || length > kDhValueLength)
        return kNoLength;
    // A scratch buffer of exactly the reported size, wiped after copying whether or not the second
    // derive succeeds.
    std::vector<uint8_t> secret(length);
    int result = -1;
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) == 1 && length <= kDhValueLength) {
        std::memcpy(out, secret.data(), length);
        // Returns the secret's byte count, which can be below kDhValueLength when its leading
        // bytes are zero; a failed second derive returns -1.
        result = static_cast<int>(length);
    }
    OPENSSL_cleanse(secret.data(), secret.size());
    return result;
}

std::optional<Digest32> P_Hash(const uint8_t* key, std::size_t keyLength, const uint8_t* seed,
                               std::size_t seedLength)
{
    // A1 = HMAC-SHA256(key, seed). The result is HMAC-SHA256(key, A1 || seed), a single 32-byte
    // block with no further iterations.
    const auto a1 = HmacSha256(key, keyLength, seed, seedLength);
    if (!a1) {
        std::printf("HMAC function error while calculating A1! (in P_Hash function)\n");
        return std::nullopt;
    }
    std::vector<uint8_t> input(a1->begin(), a1->end());
    if (seedLength > 0)
        input.insert(input.end(), seed, seed + seedLength);
    const auto result = HmacSha256(key, keyLength, input.data(), input.size());
    // The concatenation holds A1, which is wiped once the second HMAC has consumed it.
    OPENSSL_cleanse(input.data(), input.size());
    if (!result)
        std::printf("HMAC function error while calculating P_Hash result! (in P_Hash function)\n");
    return result;
}

std::optional<Digest32> P_HashWithLabel(const uint8_t* key, std::size_t keyLength, const uint8_t* label,
                                        std::size_t labelLength, const uint8_t* seed, std::size_t seedLength)
{
    // A null pointer is accepted only with zero length; an empty label or seed just contributes
    // nothing to the hashed input.
    if ((!label && labelLength > 0) || (!seed && seedLength > 0))
        return std::nullopt;
    std::vector<uint8_t> labelled;
    if (labelLength > 0)
        labelled.assign(label, label + labelLength);
    if (seedLength > 0)
        labelled.insert(labelled.end(), seed, seed + seedLength);
    // The hashed seed is label followed by seed, so the label bytes lead every block.
    return P_Hash(key, keyLength, labelled.data(), labelled.size());
}

int DeriveSessionKeys(const uint8_t secret[kDhValueLength], const uint8_t deviceNonce[kNonceLength],
                      const uint8_t hostNonce[kNonceLength], uint8_t ivOut[16], SessionKeys& keys)
{
    // Cleared first so every field starts at zero; if a step fails, the outputs of the earlier
    // steps stay in keys.
    keys = SessionKeys{};
    // The seed is the host nonce followed by the device nonce, the same for every step.
    std::memcpy(keys.seed, hostNonce, kNonceLength);
    std::memcpy(keys.seed + kNonceLength, deviceNonce, kNonceLength);
    // Each step is keyed by the output of the one before it.
    const struct {
        const uint8_t* key;
        std::size_t keyLength;
        std::string_view label;
        uint8_t* out;
        std::size_t outLength;
        const char* error;
    } steps[] = {
        {secret, kDhValueLength, kMasterLabel, keys.MasterSecret, sizeof keys.MasterSecret,
         "Error while generating Master Secret!"},
        {keys.MasterSecret, sizeof keys.MasterSecret, kKeysLabel, keys.Key_HMAC, sizeof keys.Key_HMAC,
         "Error while generating KEY(HMAC)!"},
        // The IV is the first half of this step's output.
        {keys.Key_HMAC, sizeof keys.Key_HMAC, kKeysLabel, keys.IV, sizeof keys.IV, "Error while generating IV!"},
        {keys.IV, sizeof keys.IV, kKeysLabel, keys.Key_ENC, sizeof keys.Key_ENC, "Error while generating Key_ENC!"},
    };
    // Each block is one 32-byte P_Hash output and only outLength of it is copied: MasterSecret
    // from the DH secret, then each later key from the previous output.
    for (const auto& step : steps) {
        auto block = P_HashWithLabel(step.key, step.keyLength, reinterpret_cast<const uint8_t*>(step.label.data()),
                                     step.label.size(), keys.seed, sizeof keys.seed);
        if (!block) {
            std::printf("%s\n", step.error);
            return kGmp3Failed;
        }
        std::memcpy(step.out, block->data(), step.outLength);
        // The block is wiped after copying so no copy of the derived bytes remains in it.
        OPENSSL_cleanse(block->data(), block->size());
    }
    // ivOut is written only after all four steps succeed.
    std::memcpy(ivOut, keys.IV, sizeof keys.IV);
    return kGmp3Ok;
}

}  // namespace kv
