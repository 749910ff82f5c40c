// AES-256-CBC under a session's keys through key slot 9, under cryptoLock.
#include "session_aes.h"

#include <mutex>

#include "cipher.h"
#include "key_store.h"
#include "kv_daemon.h"

namespace kv {

// The key is loaded and the chosen step runs inside one holding of cryptoLock, which is released
// at the inner block's end, before the result is judged.
std::optional<std::size_t> RunSessionAes(KvDaemon& daemon, const SessionKeys& session, SessionAesStep step,
                                         std::span<const uint8_t> in, std::span<uint8_t> out)
{
    std::size_t written = 0;
    // Starts as a failure, so a step value matched by no case gives none.
    int result = kGmp3Failed;
    {
        std::lock_guard<std::mutex> guard(daemon.cryptoLock);
        // A key that fails to load returns at once, and the guard still unlocks.
        if (Kv_CRYPTO_SetKey(kSessionKeySlot, session.Key_ENC) != kGmp3Ok)
            return std::nullopt;
        switch (step) {
        case SessionAesStep::EncryptWithPadding:
        case SessionAesStep::EncryptWithoutPadding:
            result = Kv_CRYPTO_EncryptAES_Generic(kSessionKeySlot, in.data(), in.size(), session.IV, out.data(),
                                                  out.size(), &written, step == SessionAesStep::EncryptWithPadding);
            break;
        case SessionAesStep::DecryptAndUnpad:
            // The last argument is 1, as the padding flag is true for EncryptWithPadding.
            result = Kv_CRYPTO_DecryptAES_Generic(kSessionKeySlot, in.data(), in.size(), session.IV, out.data(),
                                                  out.size(), &written, 1);
            break;
        }
    }
    if (result != kGmp3Ok)
        return std::nullopt;
    // The count the cipher call reported, which may differ from in.size() after padding or
    // unpadding.
    return written;
}

}  // namespace kv
