// The register's use of a session: the key-check value, and the encryption,
// decryption and authentication of command data. The key is handed to the
// cipher directly, never through the process-wide session key slot, so a
// register running in the daemon's process cannot race the daemon on it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "session_keys.h"

namespace kv {

using Kcv = std::array<uint8_t, 32>;

// AES-256-CBC of 32 bytes 0xFF under Key_ENC and the session IV, no padding.
bool SessionKcv(const SessionKeys& keys, Kcv& out);

// Front padding, then AES-256-CBC under Key_ENC with a copy of the session IV.
bool EncryptForSession(const SessionKeys& keys, std::span<const uint8_t> plain, std::vector<uint8_t>& cipher);

// Decrypts and removes the front padding; false for a length that is not a
// whole number of blocks, a cipher failure or a bad padding. An empty
// ciphertext gives an empty plaintext.
bool DecryptForSession(const SessionKeys& keys, std::span<const uint8_t> cipher, std::vector<uint8_t>& plain);

}  // namespace kv
