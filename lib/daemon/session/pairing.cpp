// Pairing: the identifying echo, the Init, key and Close handshakes, and a stored session resumed.
#include "pairing.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include "certificate.h"
#include "cipher.h"
#include "datetime.h"
#include "digest.h"
#include "dump.h"
#include "key_agreement.h"
#include "key_store.h"
#include "kv_daemon.h"
#include "trace.h"

namespace kv {
namespace {

using ListGuard = std::lock_guard<std::recursive_mutex>;
using Guard = std::lock_guard<std::mutex>;  // cryptoLock
using Buffer = std::array<uint8_t, kGmp3BufferSize>;

template <std::size_t N>
void CopyText(uint8_t (&field)[N], std::string_view text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// The packet order number of the next request (device lock held); the
// temporary device has no number and sends 0 without counting.
uint32_t TakePon(KvDevice& device)
{
    if (device.serial.empty())
        return 0;
    return device.takePacketOrderNumber();
}

void FillHead(HandshakeHead& head, KvDevice& device, int64_t date, int64_t time)
{
    std::memset(head.terminal, 0, sizeof head.terminal);
    std::memcpy(head.terminal, device.serial.data(), std::min(sizeof head.terminal, device.serial.size()));
    head.packetOrderNumber = static_cast<int32_t>(TakePon(device));
    head.date = date;
    head.time = time;
}

// Init, key and Close requests carry YYMMDD and HHMMSS of now.
void FillHandshakeHead(HandshakeHead& head, KvDevice& device)
{
    const std::time_t now = device.daemon().environment().Now();
    FillHead(head, device, DateToYymmdd(now, 0), TimeToHhmmss(now, 1));
}

// The received message, bounded by its LEN field and by the buffer.
std::span<const uint8_t> ReceivedMessage(std::span<const uint8_t> buffer)
{
    if (buffer.size() < 2)
        return {};
    const std::size_t len = (static_cast<std::size_t>(buffer[0]) << 8 | buffer[1]) + 3;
    return buffer.first(std::min(len, buffer.size()));
}

enum class Reply { Got, Busy, None };

// Whether the answer to a request that trysendingPackage gave calls for reading
// the reply: an ACK does, and so does any answer that came with the reply.
bool ReplyMayFollow(const KvDevice& device, ExchangeResult sent)
{
    return sent == kExchangeDone || (sent == kExchangeBusy && !device.handshakeReply.empty());
}

// Reads the reply to the handshake request just sent; the caller holds the
// device's lock. The register may send messages of its own around the reply
// (the frame reader queues and announces them), even in place of the answer
// byte: the reply counts wherever it came, and a read that brought only such
// messages is followed by another within the wait. A register that within the
// wait sent only messages of its own, or a BUSY byte, counts as busy.
Reply ReadHandshakeReply(KvDevice& device, Milliseconds wait, std::span<uint8_t, kGmp3BufferSize> reply)
{
    const DaemonEnvironment& env = device.daemon().environment();
    const SteadyTime deadline = env.SteadyNow() + wait;
    bool ownMessages = false;
    for (bool first = true;; first = false) {
        if (!device.handshakeReply.empty()) {
            std::fill(reply.begin(), reply.end(), uint8_t{0});
            std::copy_n(device.handshakeReply.begin(), std::min(device.handshakeReply.size(), reply.size()),
                        reply.begin());
            device.handshakeReply.clear();
            return Reply::Got;
        }
        const Milliseconds left = first ? wait : std::chrono::ceil<Milliseconds>(deadline - env.SteadyNow());
        if (left.count() <= 0)
            break;
        const int waitMs = static_cast<int>(std::min<int64_t>(left.count(), INT_MAX));
        const ExchangeResult read = device.tryReceivingPackage(reply, waitMs);
        if (!device.handshakeReply.empty())
            continue;
        const bool framed = reply[0] != 0 || reply[1] != 0;  // a message was accepted, not the reply
        if (!framed) {
            if (read == kExchangeBusy)
                return Reply::Busy;
            break;
        }
        ownMessages = true;
    }
    return ownMessages ? Reply::Busy : Reply::None;
}

// One request of the pairing and its reply; the caller holds the device's lock.
bool SendAndReceive(KvDevice& device, const uint8_t* request, std::size_t len, Milliseconds wait, Buffer& reply)
{
    reply.fill(0);
    return len != 0 && ReplyMayFollow(device, device.trysendingPackage(request, len)) &&
           ReadHandshakeReply(device, wait, reply) == Reply::Got;
}

// The reply as a record of the expected kind; with traced, the parse is traced
// as the key and Close steps do.
template <class Record>
bool ParseReply(std::span<const uint8_t> reply, int expectedKind, Record& out, bool traced)
{
    HandshakeRecord record;
    int kind = -1;
    const int result = Gmp3_ParseMessage(ReceivedMessage(reply), record, kind);
    if (traced)
        KV_TRACE("\nreturn code %d parsed_type %d\n", result, kind);
    if (result != kGmp3Ok || kind != expectedKind)
        return false;
    out = std::get<Record>(record);
    return true;
}

// After a failed Close the register may or may not hold the new session:
// replace it by one that nothing can match, and store that. Fresh random
// bytes, not a guessable generator; zeros (never resumed) should they fail.
void InvalidateSession(KvDevice& device)
{
    uint8_t random[5][16];
    if (RAND_bytes(&random[0][0], sizeof random) != 1)
        std::memset(random, 0, sizeof random);
    SessionKeys& s = device.session;
    s = SessionKeys{};
    std::memcpy(s.IV, random[0], 16);
    std::memcpy(s.MasterSecret, random[1], 16);
    std::memcpy(s.Key_ENC, random[2], 16);
    std::memcpy(s.Key_HMAC, random[3], 16);
    std::memcpy(s.seed, random[4], 16);
    OPENSSL_cleanse(random, sizeof random);
    device.daemon().saveSession(device);
}

// The certificate text of the register's Init reply.
std::string_view DeviceCertificate(const KvDevice& device)
{
    const InitResponse& reply = device.handshake.initResponse;
    return BoundedText(reply.certificate, sizeof reply.certificate);
}

// A busy register is taken to be as it was at its last echo.
bool StoredEchoStandsIn(const KvDevice& device, std::span<uint8_t, kGmp3BufferSize> reply)
{
    std::fill(reply.begin(), reply.end(), uint8_t{0});
    return Gmp3_BuildEchoResponse(reply, device.handshake.echoResponse) != 0;
}

// DFC107-DFC109 of the own Init request and DFC10A-DFC10C of the register's
// Init reply, as the key and Close requests repeat them.
template <class Request>
void CopyIdentity(Request& request, const KvDevice& device)
{
    std::memcpy(request.brand, device.handshake.initRequest.brand, sizeof request.brand);
    std::memcpy(request.clientName, device.handshake.initRequest.clientName, sizeof request.clientName);
    std::memcpy(request.hostField3, device.handshake.initRequest.hostField3, sizeof request.hostField3);
    std::memcpy(request.deviceField1, device.handshake.initResponse.deviceField1, sizeof request.deviceField1);
    std::memcpy(request.deviceField2, device.handshake.initResponse.deviceField2, sizeof request.deviceField2);
    std::memcpy(request.deviceField3, device.handshake.initResponse.deviceField3, sizeof request.deviceField3);
}

}  // namespace

std::array<uint8_t, 16> HostNonce()
{
    static constexpr std::string_view kParts[] = {"KvEa", "syHo", "stGm", "p3Nc"};
    std::array<uint8_t, 16> nonce{};
    auto out = nonce.begin();
    for (std::string_view part : kParts)
        out = std::copy(part.begin(), part.end(), out);
    return nonce;
}

std::optional<EchoResponse> ParseEchoReply(std::span<const uint8_t> message)
{
    EchoResponse echo{};
    if (!ParseReply(message, kKindEchoResponse, echo, false))
        return std::nullopt;
    return echo;
}

EchoOutcome ExchangeEcho(KvDevice& device, bool busyReadStandsIn, std::span<uint8_t, kGmp3BufferSize> reply)
{
    const auto standIn = [&](bool busy) {
        return busy && StoredEchoStandsIn(device, reply) ? EchoOutcome::StoodIn : EchoOutcome::None;
    };
    const DaemonEnvironment& env = device.daemon().environment();
    std::fill(reply.begin(), reply.end(), uint8_t{0});
    EchoRequest& request = device.handshake.echoRequest;
    request = EchoRequest{};
    // The echo request's header carries clock values; its builder writes HHMM.
    const std::time_t now = env.Now();
    FillHead(request.head, device, now, now);
    std::memcpy(request.kcv, device.kcv.data(), sizeof request.kcv);

    Buffer message{};
    const std::size_t len = Gmp3_BuildEchoRequest(message, request);
    if (len == 0)
        return EchoOutcome::None;
    const ExchangeResult sent = device.trysendingPackage(message.data(), len);
    if (!ReplyMayFollow(device, sent))
        return standIn(sent == kExchangeBusy);
    switch (ReadHandshakeReply(device, env.timings().echoReplyWait, reply)) {
    case Reply::Got:
        return EchoOutcome::Replied;
    case Reply::Busy:
        return standIn(busyReadStandsIn);
    case Reply::None:
        break;
    }
    return EchoOutcome::None;
}

std::optional<EchoResponse> SayHelloToDevice(KvDevice& device)
{
    Buffer reply{};
    if (ExchangeEcho(device, false, reply) == EchoOutcome::None)
        return std::nullopt;
    std::optional<EchoResponse> echo = ParseEchoReply(reply);
    if (!echo)
        return std::nullopt;
    HexDump("ECho KCV \n", echo->kcv, sizeof echo->kcv);
    if (echo->errorCode != kHandshakeNoError)
        KV_TRACE("Error_Responce_Code %d\n", echo->errorCode);
    return echo;
}

void CheckDeviceKCV(KvDevice& device)
{
    KvDaemon& daemon = device.daemon();
    daemon.CreateKCV(device);
    HexDump("check device KCV : ", device.kcv.data(), device.kcv.size());
    const bool usable = device.kcv[0] != 0 && device.kcv[1] != 0 && device.kcv[2] != 0;
    if (usable && !device.removed &&
        ConstantTimeEqual(device.handshake.echoResponse.kcv, device.kcv.data(), kKcvLength)) {
        KV_TRACE("KCV dogru cihaz hatirlandi\n");
        daemon.setStatus(device, kDevicePaired);
        return;
    }
    KV_TRACE("KCV hatali cihaz hatirlanmadi\n");
}

PairingResult KV_EX_Init(KvDevice& device)
{
    KvDaemon& daemon = device.daemon();
    InitRequest& request = device.handshake.initRequest;
    request = InitRequest{};
    const std::array<uint8_t, 16> nonce = HostNonce();
    std::memcpy(request.hostNonce, nonce.data(), sizeof request.hostNonce);

    Buffer reply{};
    FillHandshakeHead(request.head, device);
    CopyText(request.brand, kBrandText);
    {
        ListGuard list(daemon.listLock);
        CopyText(request.clientName, daemon.clientName);
        CopyText(request.versionText, daemon.apiVersion);
        std::memcpy(request.initField, daemon.initExtraBytes.data(), sizeof request.initField);
    }
    Buffer message{};
    const std::size_t len = Gmp3_BuildInitRequest(message, request);
    if (!SendAndReceive(device, message.data(), len, daemon.environment().timings().initReplyWait, reply))
        return kPairingFailed;
    InitResponse response{};
    if (ParseReply(reply, kKindInitResponse, response, false)) {
        device.handshake.initResponse = response;
        if (response.errorCode == kHandshakeNoError)
            return kPairingDone;
        KV_TRACE("init response message error responce is not zero %d\n", response.errorCode);
    }
    KV_TRACE("KV_EX_Init d_NO\n");
    return kPairingFailed;
}

PairingResult CheckCertificate(KvDevice& device)
{
    KvDaemon& daemon = device.daemon();
    const int control =
        VerifyDeviceCertificate(DeviceCertificate(device), "serialNumber", device.serial, daemon.environment().Now());
    KV_TRACE("control %d\n", control);
    return control == kCertificateValid ? kPairingDone : kPairingFailed;
}

PairingResult KV_EX_KeyReq(KvDevice& device)
{
    KvDaemon& daemon = device.daemon();
    device.dh = Kv_CRYPTO_DH_GenerateKey();
    if (!device.dh)
        return kPairingFailed;
    KeyRequest& request = device.handshake.keyRequest;
    request = KeyRequest{};

    Buffer reply{};
    FillHandshakeHead(request.head, device);
    CopyIdentity(request, device);
    // Left-padded to 256 bytes, so a value with leading zero bytes keeps its magnitude.
    if (!WriteDhPublicValue(device.dh, request.hostPublic))
        return kPairingFailed;
    request.oneByte = device.handshakeFlag;
    Buffer message{};
    const std::size_t len = Gmp3_BuildKeyRequest(message, request);
    if (!SendAndReceive(device, message.data(), len, daemon.environment().timings().keyReplyWait, reply))
        return kPairingFailed;
    KeyResponse response{};
    if (!ParseReply(reply, kKindKeyResponse, response, true))
        return kPairingFailed;
    device.handshake.keyResponse = response;
    if (response.errorCode != kHandshakeNoError)
        return kPairingFailed;

    // The register signs its public value with its certificate's key: the raw
    // RSA public operation must give that value back.
    std::vector<uint8_t> decrypted;
    const int n = RsaPublicDecryptWithCertificate(DeviceCertificate(device), response.signature, decrypted);
    if (n == static_cast<int>(kDhValueLength) && decrypted.size() == kDhValueLength &&
        ConstantTimeEqual(decrypted.data(), response.devicePublic, kDhValueLength))
        return kPairingDone;

    KV_TRACE("CyrptogramA not match with Decrypted\n");
    ERR_print_errors_fp(stdout);
    KV_TRACE("Kv_CRYPTO_DecryptRSA %d\n", n);
    HexDump("CRYA:", response.devicePublic, kDhValueLength);
    uint8_t shown[kDhValueLength] = {};
    std::memcpy(shown, decrypted.data(), std::min(decrypted.size(), sizeof shown));
    HexDump("A:", shown, sizeof shown);
    return kPairingFailed;
}

PairingResult KV_EX_Close(KvDevice& device)
{
    KvDaemon& daemon = device.daemon();

    uint8_t secret[kDhValueLength] = {};
    int secretLength;
    {
        Guard crypto(daemon.cryptoLock);
        secretLength = Kv_CRYPTO_DH_CalculateSharedSecret(secret, device.handshake.keyResponse.devicePublic, device.dh);
    }
    if (secretLength < 0) {
        char text[256] = {};
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        KV_TRACE("Kv_CRYPTO_DH_CalculateSharedSecret failed!\n %s\n", text);
        return kPairingFailed;
    }

    device.session = SessionKeys{};
    int derived;
    {
        Guard crypto(daemon.cryptoLock);
        uint8_t iv[16];
        const HandshakeRecords& records = device.handshake;
        derived = DeriveSessionKeys(secret, records.initResponse.deviceNonce, records.initRequest.hostNonce, iv,
                                    device.session);
    }
    OPENSSL_cleanse(secret, sizeof secret);
    if (derived != kGmp3Ok) {
        device.session = SessionKeys{};  // nothing half-derived stays
        return kPairingFailed;
    }

    // Saved before cryptoLock is taken: saveSession takes listLock, which
    // comes before it in the lock order.
    daemon.saveSession(device);
    std::array<uint8_t, kKcvLength> kcv{};
    if (!SessionKeyCheckValue(daemon, device.session, kcv)) {
        KV_TRACE("Kv_CRYPTO_EncryptAES_Generic(Key Control Data creation)  failed!\n");
        InvalidateSession(device);
        return kPairingFailed;
    }

    CloseRequest& request = device.handshake.closeRequest;
    request = CloseRequest{};
    Buffer reply{};
    FillHandshakeHead(request.head, device);
    CopyIdentity(request, device);
    std::memcpy(request.kcv, kcv.data(), sizeof request.kcv);
    request.oneByte = device.handshakeFlag;
    Buffer message{};
    const std::size_t len = Gmp3_BuildCloseRequest(message, request);
    const bool answered =
        SendAndReceive(device, message.data(), len, daemon.environment().timings().closeReplyWait, reply);
    CloseResponse response{};
    if (!answered || !ParseReply(reply, kKindCloseResponse, response, true)) {
        InvalidateSession(device);
        return kPairingFailed;
    }
    device.handshake.closeResponse = response;
    if (response.errorCode != kHandshakeNoError) {
        InvalidateSession(device);
        return kPairingFailed;
    }
    daemon.CreateKCV(device);
    device.closeValue = response.closeValue;
    device.closeTime = daemon.environment().Now();
    return kPairingDone;
}

PairingResult pairDevice(KvDevice& device)
{
    KvDaemon& daemon = device.daemon();
    PairingResult result = KV_EX_Init(device);
    if (result == kPairingDone)
        result = CheckCertificate(device);
    if (result == kPairingDone)
        result = KV_EX_KeyReq(device);
    if (result == kPairingDone)
        result = KV_EX_Close(device);
    device.dh.reset();  // a key pair serves one pairing
    if (result == kPairingDone)
        device.lastActivity = daemon.environment().SteadyNow();
    return result;
}

void pairAndSetStatus(KvDevice& device)
{
    KvDaemon& daemon = device.daemon();
    // A terminal removed meanwhile is paired for no one: its port goes.
    const bool paired = pairDevice(device) == kPairingDone && !device.removed;
    daemon.setStatus(device, paired ? kDevicePaired : kDeviceDisconnected);
}

}  // namespace kv
