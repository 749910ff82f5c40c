// SHA-256 and HMAC-SHA256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kv {

using Digest32 = std::array<uint8_t, 32>;

// The HMAC-SHA256 of data under key, or nothing when the computation fails
// (also for a missing key or data of non-zero length).
// Keys shorter than the block are zero-padded by HMAC itself.
std::optional<Digest32> HmacSha256(const uint8_t* key, std::size_t keyLength, const uint8_t* data,
                                   std::size_t length);

// Whether expected (32 bytes) is the HMAC-SHA256 of the data, compared in
// constant time; false also when the HMAC cannot be computed.
bool HmacSha256Matches(const uint8_t* key, std::size_t keyLength, const uint8_t* data, std::size_t length,
                       const uint8_t* expected);

// Constant-time equality of two byte ranges of n bytes (received MACs and KCVs).
bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, std::size_t n);

// The SHA-256 digest of the data into 32 output bytes; false when it fails.
bool Sha256(const uint8_t* data, std::size_t length, uint8_t out[32]);

}  // namespace kv
