// The key-check value: what a terminal reports in its echo answer when it still
// holds the session we agreed with it.
#include <algorithm>

#include "kv_daemon.h"
#include "session_aes.h"
#include "trace.h"

namespace kv {
namespace {

bool AllZero(const SessionKeys& session)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&session);
    return std::all_of(bytes, bytes + sizeof session, [](uint8_t b) { return b == 0; });
}

}  // namespace

bool SessionKeyCheckValue(KvDaemon& daemon, const SessionKeys& session, std::span<uint8_t, kKcvLength> out)
{
    uint8_t plain[kKcvLength];
    std::fill(std::begin(plain), std::end(plain), uint8_t{0xFF});
    return RunSessionAes(daemon, session, SessionAesStep::EncryptWithoutPadding, plain, out) == out.size();
}

void KvDaemon::CreateKCV(KvDevice& device)
{
    device.kcv.fill(0);
    // A session never agreed has nothing to remember; its zero value never matches.
    if (AllZero(device.session))
        return;
    if (!SessionKeyCheckValue(*this, device.session, device.kcv)) {
        KV_TRACE("Kv_CRYPTO_EncryptAES_Generic(Key Control Data creation)  failed!\n");
        device.kcv.fill(0);
    }
}

}  // namespace kv
