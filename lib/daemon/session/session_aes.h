// AES-256-CBC under a session's keys: its Key_ENC loaded into key slot 9 and
// its IV. Loading the slot and using it stay inside one holding of the
// daemon's cryptoLock, so one device's key never serves another's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "session_keys.h"

namespace kv {

class KvDaemon;

enum class SessionAesStep {
    EncryptWithPadding,     // a command's payload: front padding to a multiple of 32 bytes first
    EncryptWithoutPadding,  // the key-check value: whole blocks as they are
    DecryptAndUnpad,        // an answer's data: the front padding removed afterwards
};

// The number of bytes written to out; none when the key cannot be loaded, the
// input is not whole blocks (without padding), out is too small, or the
// padding of a decrypted text is not valid. Takes the daemon's cryptoLock.
std::optional<std::size_t> RunSessionAes(KvDaemon& daemon, const SessionKeys& session, SessionAesStep step,
                                         std::span<const uint8_t> in, std::span<uint8_t> out);

}  // namespace kv
