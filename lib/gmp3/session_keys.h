// The keys of one paired session, agreed at pairing and kept per device.
#pragma once

#include <cstdint>

namespace kv {

// Field order is also the layout of the authkeys.key file (144 bytes).
struct SessionKeys {
    uint8_t Key_ENC[32];
    uint8_t Key_HMAC[32];
    uint8_t IV[16];
    uint8_t MasterSecret[32];
    uint8_t seed[32];  // host nonce, then device nonce
};
static_assert(sizeof(SessionKeys) == 144, "SessionKeys is a 144-byte record");

}  // namespace kv
