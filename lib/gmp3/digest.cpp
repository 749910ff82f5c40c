// SHA-256 and HMAC-SHA256 through OpenSSL, and a comparison in constant time.
#include "digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace kv {

std::optional<Digest32> HmacSha256(const uint8_t* key, std::size_t keyLength, const uint8_t* data,
                                   std::size_t length)
{
    // Stands in for a null pointer when the matching length is 0.
    static const uint8_t kNothing = 0;
    if ((!key && keyLength > 0) || (!data && length > 0))
        return std::nullopt;
    Digest32 out{};
    std::size_t outLength = 0;
    // EVP_Q_mac refuses null pointers even for zero lengths.
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key ? key : &kNothing, keyLength,
                   data ? data : &kNothing, length, out.data(), out.size(), &outLength) ||
        outLength != out.size())
        return std::nullopt;
    return out;
}

bool HmacSha256Matches(const uint8_t* key, std::size_t keyLength, const uint8_t* data, std::size_t length,
                       const uint8_t* expected)
{
    const auto hmac = HmacSha256(key, keyLength, data, length);
    // A missing expected value, or an HMAC that cannot be computed, gives false, never a match.
    return hmac && expected && ConstantTimeEqual(hmac->data(), expected, hmac->size());
}

bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, std::size_t n)
{
    // Zero bytes always compare equal, even when either pointer is null.
    if (n == 0)
        return true;
    // CRYPTO_memcmp reads all n bytes whatever the first difference, so the time taken does not
    // reveal where two values differ.
    return a && b && CRYPTO_memcmp(a, b, n) == 0;
}

bool Sha256(const uint8_t* data, std::size_t length, uint8_t out[32])
{
    static const uint8_t kNothing = 0;
    if (!out || (!data && length > 0))
        return false;
    unsigned int outLength = 0;
    // Succeeds only with a full 32-byte digest; any other digest length counts as failure.
    return EVP_Digest(data ? data : &kNothing, length, out, &outLength, EVP_sha256(), nullptr) == 1 &&
           outLength == 32;
}

}  // namespace kv
