// The exchange that carries any register command: encrypt, send, await the
// answer with the matching reply tag and packet order number, parse it.
#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "answer_parser.h"
#include "cipher.h"
#include "command_layouts.h"
#include "command_table.h"
#include "data_message.h"
#include "datetime.h"
#include "dump.h"
#include "kv_daemon.h"
#include "response_texts.h"
#include "session_aes.h"
#include "trace.h"

// Every line of the exchange is traced under its one operation's name.
#define KV_EXCHANGE_TRACE(...) ::kv::Trace(__FILE_NAME__, __LINE__, "KV_EX_SendEX", __VA_ARGS__)

namespace kv {
namespace {

// The response-code value whose two BCD bytes read as the ASCII digits "09"
// (ResponseCode::NotAnswering).
constexpr uint32_t kBusyCodeAsDigits = 3039;

// Whether the command with this request group tag carries a password.
bool CarriesPassword(uint32_t groupTag)
{
    for (uint32_t type = 0; type < kCommandTypeCount; ++type) {
        const CommandInfo* row = FindCommand(type);
        if (row && row->groupTag == groupTag)
            return RequestCarriesPassword(type);
    }
    return false;
}

// How long a command waits for its answer: as the caller asked, at least the
// frame reader's minimum.
Milliseconds AnswerWait(const DaemonEnvironment& env, uint32_t timeoutMs)
{
    return std::max(Milliseconds{std::min<uint32_t>(timeoutMs, INT_MAX)}, env.timings().minFrameWait);
}

Milliseconds Remaining(const DaemonEnvironment& env, SteadyTime deadline)
{
    return std::chrono::duration_cast<Milliseconds>(deadline - env.SteadyNow());
}

// Front padding brings the data to a multiple of 32 bytes, 1 to 32 bytes more,
// then AES-256-CBC under the session.
bool EncryptPayload(KvDevice& device, const uint8_t* payload, std::size_t length, std::vector<uint8_t>& ciphertext)
{
    ciphertext.assign(length + kPaddingBlock, 0);
    HexDumpSecret("Device IV : \n", sizeof device.session.IV);
    const std::optional<std::size_t> written =
        RunSessionAes(device.daemon(), device.session, SessionAesStep::EncryptWithPadding,
                      std::span<const uint8_t>(payload, length), ciphertext);
    ciphertext.resize(written.value_or(0));
    return written.has_value();
}

// Reads until the answer with the device's expected tag and `pon` is queued or
// the time is up; frames the register sends on its own meanwhile are queued
// and announced by the frame reader. Only a frame that was not the answer is
// worth another read: silence, a port that is gone or bytes that made no
// frame end the wait. `heard`: some read brought a frame. The caller holds
// the device's lock.
bool AwaitAnswer(KvDevice& device, uint32_t pon, uint32_t timeoutMs, std::span<uint8_t> answer, bool& heard)
{
    const DaemonEnvironment& env = device.daemon().environment();
    const Milliseconds wait = AnswerWait(env, timeoutMs);
    const SteadyTime deadline = env.SteadyNow() + wait;
    std::array<uint8_t, kGmp3BufferSize> frame{};
    bool found = false;
    heard = false;
    for (bool first = true, talking = true; !found && talking; first = false) {
        // The first read waits the whole time, as the caller asked.
        const Milliseconds left = first ? wait : Remaining(env, deadline);
        if (left.count() <= 0)
            break;
        KV_EXCHANGE_TRACE("Sendex tryReceivingPackage called\n");
        const int waitMs = static_cast<int>(std::min<long long>(left.count(), INT_MAX));
        talking = device.tryReceivingPackage(frame, waitMs) == kExchangeDone;
        if (talking) {
            heard = true;
            device.lastActivity = env.SteadyNow();
        }
        found = device.FindResponse(answer, device.expectedTag, pon) == kResponseFound;
    }
    return found;
}

// The answer a command awaits, and its deadline, for as long as the command
// sends and reads; cleared however that ends (memory that runs out included),
// since a deadline left behind would cut short every later read on the port.
class AwaitedAnswer {
public:
    AwaitedAnswer(KvDevice& device, uint32_t tag, SteadyTime deadline) : device_(device)
    {
        device_.expectedTag = tag;
        device_.exchangeDeadline = deadline;
    }
    ~AwaitedAnswer()
    {
        device_.expectedTag = 0;
        device_.exchangeDeadline.reset();
    }
    AwaitedAnswer(const AwaitedAnswer&) = delete;
    AwaitedAnswer& operator=(const AwaitedAnswer&) = delete;

private:
    KvDevice& device_;
};

// What an exchange came to: its result and the reply to post, made while the
// device's session could not change under it.
struct Exchanged {
    ExchangeResult result = kExchangeRefused;
    std::string reply;  // empty: nothing to post
};

// The exchange of one command, ending by the deadline; the caller holds the
// device's lock for all of it, from the session it encrypts with to the
// reply it decrypts into.
Exchanged ExchangeUnderLock(KvDevice& device, uint32_t groupTag, uint32_t dataTag, const uint8_t* payload,
                            std::size_t length, uint32_t timeoutMs, SteadyTime deadline)
{
    KvDaemon& daemon = device.daemon();
    const DaemonEnvironment& env = daemon.environment();
    daemon.loadSession(device);
    const std::time_t now = env.Now();

    // A command that could not be encrypted is not sent, and uses no number.
    std::vector<uint8_t> ciphertext;
    if (length > 0 && (!payload || !EncryptPayload(device, payload, length, ciphertext))) {
        KV_EXCHANGE_TRACE("Sendex cannot send packet return\n");
        return {};
    }
    const uint32_t pon = device.takePacketOrderNumber();
    std::array<uint8_t, kGmp3BufferSize> message{};
    const std::size_t messageLength = device.buildDataMessage(pon, now, groupTag, dataTag, ciphertext, message);
    if (messageLength == 0) {
        KV_EXCHANGE_TRACE("Sendex cannot send packet return\n");
        return {};
    }

    ExchangeResult sent = kExchangeRefused;
    std::array<uint8_t, kGmp3BufferSize> answer{};
    bool found = false;
    bool heard = true;
    {
        // Set while sending too: an answer that comes before or instead of the
        // ACK is this command's answer, not a message of the register's own.
        const AwaitedAnswer awaited(device, ReplyTagOf(groupTag), deadline);
        sent = device.trysendingPackage(message.data(), messageLength);
        found = device.FindResponse(answer, device.expectedTag, pon) == kResponseFound;
        if (!found && sent == kExchangeDone)
            found = AwaitAnswer(device, pon, timeoutMs, answer, heard);
    }

    if (!found && sent == kExchangeRefused) {
        KV_EXCHANGE_TRACE("Sendex cannot send packet return\n");
        return {};
    }
    if (!found && sent == kExchangeBusy) {
        std::array<uint8_t, kGmp3BufferSize> status{};
        const std::size_t statusLength =
            Gmp3_BuildStatusMessage(status, groupTag, kBusyCodeAsDigits, pon, device.serial, env.Now());
        device.lastActivity = env.SteadyNow();
        Exchanged busy{kExchangeDone, DaemonReplyOf(device, std::span<const uint8_t>(status.data(), statusLength))};
        KV_EXCHANGE_TRACE("BUSY %s", daemon.logTimestamp().c_str());
        KV_EXCHANGE_TRACE("Sendex sending package return 3041 \n");
        return busy;
    }
    if (!found) {
        // Only silence says the register may be gone; one that talked while
        // it was awaited but never answered this command is not echoed more
        // often for it.
        if (!heard)
            daemon.setEchoInterval(env.timings().echoIntervalAfterSilenceSeconds);
        KV_EXCHANGE_TRACE("NULL MESSAGE SENT %s", daemon.logTimestamp().c_str());
        KV_EXCHANGE_TRACE("KV_EX_SendEx  no message\n\n");
        return {kExchangeNoAnswer, {}};
    }
    device.lastActivity = env.SteadyNow();
    KV_EXCHANGE_TRACE("SEND PACKET TO APPLICATION%s", daemon.logTimestamp().c_str());
    KV_EXCHANGE_TRACE(" pon %d ", static_cast<int>(pon));
    const std::size_t answerLength = static_cast<std::size_t>(answer[0]) << 8 | answer[1];
    HexDump("\n\nFIND RESPONSE returned pack\n", answer.data(), std::min(answerLength + 4, answer.size()));
    Exchanged answered{kExchangeDone, DaemonReplyOf(device, answer)};
    // A register that could not decrypt or authenticate the command lost the
    // session; busy shops command more often than the echo interval, so the
    // echo alone would never find it out. It is found again and paired anew.
    if (RegisterResponseCode(answer) == ToUnderlying(ResponseCode::CryptoError)) {
        KV_EXCHANGE_TRACE("Register reports a crypto error: session lost\n");
        daemon.setStatus(device, kDeviceDisconnected);
    }
    return answered;
}

}  // namespace

std::size_t KvDevice::buildDataMessage(uint32_t pon, std::time_t now, uint32_t groupTag, uint32_t dataTag,
                                       std::span<const uint8_t> ciphertext, std::span<uint8_t> out) const
{
    DataMessageInput in;
    in.terminal = serial;
    in.packetOrderNumber = pon;
    in.date = static_cast<uint32_t>(DateToYymmdd(now, 0));
    in.time = static_cast<uint32_t>(TimeToHhmmss(now, 1));
    in.groupTag = groupTag;
    in.dataTag = dataTag;
    in.ciphertext = ciphertext;
    in.keyHmac = session.Key_HMAC;
    return Gmp3_BuildDataMessage(out, in);
}

ExchangeResult KvDevice::KV_EX_SendEX(uint32_t groupTag, uint32_t dataTag, const uint8_t* payload,
                                      std::size_t length, uint32_t timeoutMs)
{
    KV_EXCHANGE_TRACE("%s", "");
    if (CarriesPassword(groupTag))
        HexDumpSecret("Giden dec paket : ", length);
    else
        HexDump("Giden dec paket : ", payload, payload ? length : 0);
    // However the bytes arrive, and however long another exchange holds the
    // port (the keep-alive of this register falling silent, say), the command
    // ends within its wait and one read time-out of the port.
    const DaemonEnvironment& env = daemon_.environment();
    const SteadyTime deadline = env.SteadyNow() + AnswerWait(env, timeoutMs) + env.timings().readTotalTimeout;
    Exchanged exchanged;
    {
        std::unique_lock guard(lock, std::defer_lock);
        if (!guard.try_lock_for(std::max(deadline - env.SteadyNow(), SteadyTime::duration::zero()))) {
            KV_EXCHANGE_TRACE("Sendex cannot send packet return\n");
            return kExchangeRefused;
        }
        exchanged = ExchangeUnderLock(*this, groupTag, dataTag, payload, length, timeoutMs, deadline);
    }
    // Posted with the device lock released and nothing of the device used
    // afterwards: the reply may run an application callback that sends to
    // this terminal again or removes it.
    if (!exchanged.reply.empty()) {
        KvDaemon& daemon = daemon_;
        const std::string terminal = serial;
        daemon.sendResponse(exchanged.reply, terminal);
    }
    return exchanged.result;
}

}  // namespace kv
