// Session encryption, decryption and key check with the register's own copy of the keys.
#include "session_cipher.h"

#include <cstring>

#include "cipher.h"

namespace kv {

// Two full blocks of 0xFF must encrypt to exactly 32 bytes to fill the Kcv; any other size or a
// cipher failure returns false and leaves out untouched.
bool SessionKcv(const SessionKeys& keys, Kcv& out)
{
    uint8_t ones[32];
    std::memset(ones, 0xFF, sizeof ones);
    uint8_t iv[kAesIvLength];
    std::memcpy(iv, keys.IV, sizeof iv);
    std::vector<uint8_t> cipher;
    if (!AesCbc256Crypt(1, ones, sizeof ones, keys.Key_ENC, iv, cipher) || cipher.size() != out.size())
        return false;
    std::memcpy(out.data(), cipher.data(), out.size());
    return true;
}

bool EncryptForSession(const SessionKeys& keys, std::span<const uint8_t> plain, std::vector<uint8_t>& cipher)
{
    std::vector<uint8_t> padded;
    Kv_CRYPTO_AddPadding(plain.data(), plain.size(), padded);
    uint8_t iv[kAesIvLength];
    // Each call takes a fresh copy of the session IV, so no CBC chaining carries over from one
    // message to the next.
    std::memcpy(iv, keys.IV, sizeof iv);
    return AesCbc256Crypt(1, padded.data(), padded.size(), keys.Key_ENC, iv, cipher);
}

bool DecryptForSession(const SessionKeys& keys, std::span<const uint8_t> cipher, std::vector<uint8_t>& plain)
{
    plain.clear();
    // Empty input succeeds with an empty plain; a partial 16-byte block is refused before any
    // decryption.
    if (cipher.empty())
        return true;
    if (cipher.size() % 16 != 0)
        return false;
    uint8_t iv[kAesIvLength];
    std::memcpy(iv, keys.IV, sizeof iv);
    std::vector<uint8_t> padded;
    if (!AesCbc256Crypt(0, cipher.data(), cipher.size(), keys.Key_ENC, iv, padded))
        return false;
    // Only kGmp3Ok from the padding removal counts as success.
    return Kv_CRYPTO_RemovePadding(padded.data(), padded.size(), plain) == kGmp3Ok;
}

}  // namespace kv
