// Diffie-Hellman over the 2048-bit MODP group (RFC 3526 group 14, generator 2)
// and the derivation of the session keys from the shared secret and the two
// nonces with P_SHA256 (the TLS 1.2 expansion, first block only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "digest.h"
#include "gmp3_result.h"
#include "openssl_ptr.h"
#include "session_keys.h"

namespace kv {

// The own Diffie-Hellman object of one pairing: the group, and after
// generation its key pair.
using DhKeyPair = EvpPkeyPtr;

constexpr std::size_t kDhValueLength = 256;  // size of p; public values and the secret buffer
constexpr std::size_t kNonceLength = 16;

// The group parameters alone, or none.
DhKeyPair Kv_CRYPTO_DH_Create();
// The group with a fresh key pair (private key length as OpenSSL chooses), or none.
DhKeyPair Kv_CRYPTO_DH_GenerateKey();

// The own public value as 256 big-endian bytes, zero-padded on the left when
// shorter. false when the object holds no public value.
bool WriteDhPublicValue(const DhKeyPair& own, uint8_t out[kDhValueLength]);

// The shared secret of the peer's big-endian public value and the own private
// key, in its minimal big-endian form at the start of out (256 bytes, zeroed by
// the caller). The number of bytes written, or -1 when the peer's value is not
// a valid public value of the group (0, 1, p - 1, outside the subgroup, too
// long) or the computation fails.
int Kv_CRYPTO_DH_CalculateSharedSecret(uint8_t out[kDhValueLength], std::span<const uint8_t> peerPublic,
                                       const DhKeyPair& own);

// HMAC-SHA256(key, HMAC-SHA256(key, seed) || seed); none when HMAC fails.
std::optional<Digest32> P_Hash(const uint8_t* key, std::size_t keyLength, const uint8_t* seed,
                               std::size_t seedLength);
// P_Hash of the key and label || seed; labels go without a terminator.
std::optional<Digest32> P_HashWithLabel(const uint8_t* key, std::size_t keyLength, const uint8_t* label,
                                        std::size_t labelLength, const uint8_t* seed, std::size_t seedLength);

// seed = host nonce || device nonce; then, each step keyed by the previous one:
// MasterSecret from the 256 secret bytes and "GMP-3 istek", Key_HMAC, IV (first
// 16 bytes) and Key_ENC (keyed by the 16-byte IV) with "GMP-3 anahtarlar".
// kGmp3Ok with keys and the IV copy filled; kGmp3Failed when a step fails.
int DeriveSessionKeys(const uint8_t secret[kDhValueLength], const uint8_t deviceNonce[kNonceLength],
                      const uint8_t hostNonce[kNonceLength], uint8_t ivOut[16], SessionKeys& keys);

}  // namespace kv
