// The handshake half of the register's conversation: echo, Init, key and
// Close with the register's own pairing state; the session it keeps.
#include "register_protocol.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include <openssl/rand.h>

#include "cipher.h"
#include "command_messages.h"
#include "datetime.h"
#include "digest.h"
#include "gmp3_tags.h"
#include "message_writer.h"

namespace kv {
namespace {

// The number of Diffie-Hellman key pairs Key tries before it gives up and reports a crypto error.
constexpr int kDhAttempts = 64;
constexpr int32_t kReplyFlag = 1;    // DFEF09 of every reply
constexpr int32_t kCloseValue = 1;   // DFEF02 of a Close reply

// A fixed-width field as text when it is printable up to its zero fill, else in hex.
std::string FieldText(const void* field, std::size_t width)
{
    const auto* bytes = static_cast<const uint8_t*>(field);
    std::size_t n = 0;
    while (n < width && bytes[n] != 0)
        ++n;
    // A nonzero byte after the first zero means the field is not text plus zero fill. For example,
    // "AB\0C" is shown in hex over the whole width, while "GMP\0\0" shows as "GMP".
    for (std::size_t i = n; i < width; ++i)
        if (bytes[i] != 0)
            return HexText(bytes, width);
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] < 0x20 || bytes[i] >= 0x7F)
            return HexText(bytes, width);
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

// The field is zero-filled and the text is cut at the field's width. Text that fills the width is
// left with no terminating zero. For example, "GMP-3" in an 8-byte field gives five letters and
// three zeros.
void CopyText(uint8_t* field, std::size_t width, const std::string& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

// A request and its reply map to the same kind, so their journal entries can be matched by
// message.
const char* HandshakeName(uint32_t groupTag)
{
    switch (groupTag) {
    case kTagEchoRequest:
    case kTagEchoResponse:
        return "echo";
    case kTagInitRequest:
    case kTagInitResponse:
        return "init";
    case kTagKeyRequest:
    case kTagKeyResponse:
        return "key";
    case kTagCloseRequest:
    case kTagCloseResponse:
        return "close";
    default:
        return "unknown";
    }
}

// The builder is chosen at compile time from the record type. Any record that is not an echo, Init
// or Key response goes to the Close builder. The buffer must hold kGmp3BufferSize bytes.
template <class Record>
std::size_t BuildReply(uint8_t* buffer, const Record& r)
{
    const std::span<uint8_t> out(buffer, kGmp3BufferSize);
    if constexpr (std::is_same_v<Record, EchoResponse>)
        return Gmp3_BuildEchoResponse(out, r);
    else if constexpr (std::is_same_v<Record, InitResponse>)
        return Gmp3_BuildInitResponse(out, r);
    else if constexpr (std::is_same_v<Record, KeyResponse>)
        return Gmp3_BuildKeyResponse(out, r);
    else
        return Gmp3_BuildCloseResponse(out, r);
}

// Copies only the n bytes the builder wrote. It also fills the Answer entry with the reply's kind,
// tag, packet order number and error code, ready to be journaled when the answer is sent.
template <class Record>
PreparedAnswer Prepare(const Record& r, uint32_t replyTag, int errorCode)
{
    PreparedAnswer a;
    uint8_t buffer[kGmp3BufferSize];
    const std::size_t n = BuildReply(buffer, r);
    a.message.assign(buffer, buffer + n);
    a.entry.event = JournalEvent::Answer;
    a.entry.message = HandshakeName(replyTag);
    a.entry.groupTag = replyTag;
    a.entry.pon = r.head.packetOrderNumber;
    a.entry.errorCode = errorCode;
    return a;
}

}  // namespace

// Keeps the last two decimal digits of the code's value. For example, 85 gives "85", 5 gives "05"
// and 123 gives "23".
std::string CodeDigits(ResponseCode code)
{
    const int value = ToUnderlying(code);
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

RegisterProtocol::RegisterProtocol(RegisterConfig config, std::shared_ptr<const RegisterIdentity> identity,
                                   RegisterFaults& faults, RegisterJournal& journal,
                                   std::function<std::time_t()> clock)
    : config_(std::move(config)), identity_(std::move(identity)), faults_(faults), journal_(journal),
      clock_(std::move(clock))
{
    // What the register tells about itself in Init and expects back in the key and Close requests.
    CopyText(deviceField1_, sizeof deviceField1_, "KV VIRTUAL REGISTER");
    // The terminal number is cut to the field's width. Key and Close requests must return these
    // three fields byte for byte.
    CopyText(deviceField2_, sizeof deviceField2_, config_.terminal);
    CopyText(deviceField3_, sizeof deviceField3_, "GMP-3");
}

// An empty hook removes the hook for that command type.
void RegisterProtocol::SetHook(CommandType commandType, AnswerHook hook)
{
    std::lock_guard lock(mutex_);
    if (hook)
        hooks_[commandType] = std::move(hook);
    else
        hooks_.erase(commandType);
}

std::optional<SessionKeys> RegisterProtocol::Session() const
{
    std::lock_guard lock(mutex_);
    return session_;
}

// Also drops any half-finished pairing, so the next key exchange needs a fresh Init.
void RegisterProtocol::ForgetSession()
{
    std::lock_guard lock(mutex_);
    session_.reset();
    kcv_ = {};
    pairing_ = {};
}

// Random keys are made outside the lock. If making the keys or their check value fails, the
// session ends up empty rather than keeping the old keys.
void RegisterProtocol::RestartSession()
{
    SessionKeys keys{};
    Kcv kcv{};
    const bool made = RAND_bytes(reinterpret_cast<uint8_t*>(&keys), sizeof keys) == 1 && SessionKcv(keys, kcv);
    std::lock_guard lock(mutex_);
    pairing_ = {};
    session_.reset();
    kcv_ = {};
    if (made) {
        session_ = keys;
        kcv_ = kcv;
    }
}

// The terminal is copied up to the field's width, and head{} zero-fills the rest. The date and
// time come from the register's clock when the reply is built.
HandshakeHead RegisterProtocol::ReplyHead(int32_t pon) const
{
    HandshakeHead head{};
    std::memcpy(head.terminal, config_.terminal.data(), std::min(sizeof head.terminal, config_.terminal.size()));
    head.packetOrderNumber = pon;
    const std::time_t now = clock_();
    head.date = DateToYymmdd(now, 0);
    head.time = TimeToHhmmss(now, 1);
    return head;
}

// Tags whose upper 16 of their 24 bits equal the command group base go to the command path. The
// four handshake request tags go to the handshake path. Any other tag is journaled as an unknown
// request and gets no answer.
std::optional<PreparedAnswer> RegisterProtocol::Handle(std::span<const uint8_t> message)
{
    const uint32_t groupTag = GroupTagOf(message);
    if ((groupTag & 0xFFFF00) == kCommandGroupBase)
        return HandleCommand(message);
    if (groupTag == kTagEchoRequest || groupTag == kTagInitRequest || groupTag == kTagKeyRequest ||
        groupTag == kTagCloseRequest)
        return HandleHandshake(message, groupTag);

    JournalEntry logged;
    logged.event = JournalEvent::Request;
    logged.message = "unknown";
    logged.groupTag = groupTag;
    logged.pon = FindPacketOrderNumber(message);
    journal_.Add(std::move(logged));
    return std::nullopt;
}

std::optional<PreparedAnswer> RegisterProtocol::HandleHandshake(std::span<const uint8_t> message, uint32_t groupTag)
{
    JournalEntry logged;
    logged.event = JournalEvent::Request;
    logged.message = HandshakeName(groupTag);
    logged.groupTag = groupTag;

    HandshakeRecord record;
    int kind = -1;
    // A request that does not parse still gets a reply of its kind with the packet error. Its
    // packet order number comes from a search of the raw bytes, and a negative result becomes 0.
    if (Gmp3_ParseMessage(message, record, kind) != kGmp3Ok) {
        logged.pon = FindPacketOrderNumber(message);
        logged.fields.emplace_back("problem", "not a well-formed handshake request");
        journal_.Add(std::move(logged));
        HandshakeHead head{};
        head.packetOrderNumber = static_cast<int32_t>(std::max<int64_t>(FindPacketOrderNumber(message), 0));
        return HandshakeFailure(groupTag, head, kHandshakePacketError);
    }
    PreparedAnswer answer;
    switch (kind) {
    case kKindEchoRequest:
        answer = Echo(std::get<EchoRequest>(record), logged);
        break;
    case kKindInitRequest:
        answer = Init(std::get<InitRequest>(record), logged);
        break;
    case kKindKeyRequest:
        answer = Key(std::get<KeyRequest>(record), logged);
        break;
    case kKindCloseRequest:
        answer = Close(std::get<CloseRequest>(record), logged);
        break;
    // A message that parses as some other kind is journaled but gets no answer. Each of the four
    // handlers journals the request itself, after adding its fields.
    default:
        journal_.Add(std::move(logged));
        return std::nullopt;
    }
    return answer;
}

// The reply's kind follows the request's tag. The default case covers Close and any other tag.
// Only the echo reply carries the version text here; the other replies carry only the head, the
// error code and the reply flag.
PreparedAnswer RegisterProtocol::HandshakeFailure(uint32_t groupTag, const HandshakeHead& head, int code)
{
    const HandshakeHead replyHead = ReplyHead(head.packetOrderNumber);
    switch (groupTag) {
    case kTagEchoRequest: {
        EchoResponse r{};
        r.head = replyHead;
        r.errorCode = code;
        CopyText(r.versionText, sizeof r.versionText, config_.versionText);
        return Prepare(r, kTagEchoResponse, code);
    }
    case kTagInitRequest: {
        auto r = std::make_unique<InitResponse>();
        *r = InitResponse{};
        r->head = replyHead;
        r->errorCode = code;
        r->oneByte = kReplyFlag;
        return Prepare(*r, kTagInitResponse, code);
    }
    case kTagKeyRequest: {
        auto r = std::make_unique<KeyResponse>();
        *r = KeyResponse{};
        r->head = replyHead;
        r->errorCode = code;
        r->oneByte = kReplyFlag;
        return Prepare(*r, kTagKeyResponse, code);
    }
    default: {
        CloseResponse r{};
        r.head = replyHead;
        r.errorCode = code;
        r.oneByte = kReplyFlag;
        return Prepare(r, kTagCloseResponse, code);
    }
    }
}

// Echo changes no state. The reply carries the current session's check value, or zeros when there
// is none, and the echo fault's error code when one is set.
PreparedAnswer RegisterProtocol::Echo(const EchoRequest& request, JournalEntry& logged)
{
    logged.pon = request.head.packetOrderNumber;
    logged.fields.emplace_back("terminal", FieldText(request.head.terminal, sizeof request.head.terminal));
    logged.fields.emplace_back("kcv", HexText(request.kcv, sizeof request.kcv));
    journal_.Add(logged);

    EchoResponse r{};
    r.head = ReplyHead(request.head.packetOrderNumber);
    r.errorCode = faults_.TakeHandshakeError(HandshakeStep::Echo);
    CopyText(r.versionText, sizeof r.versionText, config_.versionText);
    {
        std::lock_guard lock(mutex_);
        if (session_)
            std::memcpy(r.kcv, kcv_.data(), sizeof r.kcv);
    }
    PreparedAnswer a = Prepare(r, kTagEchoResponse, r.errorCode);
    a.entry.fields.emplace_back("kcv", HexText(r.kcv, sizeof r.kcv));
    return a;
}

// Every Init resets the pairing, even an Init that is refused. A key request must therefore follow
// the latest successful Init. When the Init fault sets an error, no nonce is made, the pairing
// stays unmarked and the nonce goes out as zeros.
PreparedAnswer RegisterProtocol::Init(const InitRequest& request, JournalEntry& logged)
{
    logged.pon = request.head.packetOrderNumber;
    logged.fields.emplace_back("terminal", FieldText(request.head.terminal, sizeof request.head.terminal));
    logged.fields.emplace_back("brand", FieldText(request.brand, sizeof request.brand));
    logged.fields.emplace_back("clientName", FieldText(request.clientName, sizeof request.clientName));
    logged.fields.emplace_back("versionText", FieldText(request.versionText, sizeof request.versionText));
    logged.fields.emplace_back("hostNonce", FieldText(request.hostNonce, sizeof request.hostNonce));
    journal_.Add(logged);

    auto r = std::make_unique<InitResponse>();
    *r = InitResponse{};
    r->head = ReplyHead(request.head.packetOrderNumber);
    r->errorCode = faults_.TakeHandshakeError(HandshakeStep::Init);
    r->oneByte = kReplyFlag;
    CopyText(r->versionText, sizeof r->versionText, config_.versionText);
    std::memcpy(r->deviceField1, deviceField1_, sizeof deviceField1_);
    std::memcpy(r->deviceField2, deviceField2_, sizeof deviceField2_);
    std::memcpy(r->deviceField3, deviceField3_, sizeof deviceField3_);
    std::memcpy(r->certificate, identity_->certificatePem.data(),
                std::min(sizeof r->certificate, identity_->certificatePem.size()));
    {
        std::lock_guard lock(mutex_);
        pairing_ = {};
        // If no random nonce can be made, an Init that would have succeeded is answered with a
        // crypto error.
        if (r->errorCode == 0 && RAND_bytes(pairing_.deviceNonce, sizeof pairing_.deviceNonce) == 1) {
            pairing_.initDone = true;
            pairing_.init = request;
        } else if (r->errorCode == 0) {
            r->errorCode = kHandshakeCryptoError;
        }
        std::memcpy(r->deviceNonce, pairing_.deviceNonce, sizeof r->deviceNonce);
    }
    PreparedAnswer a = Prepare(*r, kTagInitResponse, r->errorCode);
    a.entry.fields.emplace_back("deviceNonce", HexText(r->deviceNonce, sizeof r->deviceNonce));
    return a;
}

// The caller must hold mutex_, because this reads pairing_. The host must send back its own three
// Init fields and the register's three device fields exactly, over their full width including the
// zero fill.
bool RegisterProtocol::IdentityCopiedBack(const uint8_t* brand, const uint8_t* clientName,
                                          const uint8_t* hostField3, const uint8_t* field1, const uint8_t* field2,
                                          const uint8_t* field3) const
{
    const InitRequest& init = pairing_.init;
    return std::memcmp(brand, init.brand, sizeof init.brand) == 0 &&
           std::memcmp(clientName, init.clientName, sizeof init.clientName) == 0 &&
           std::memcmp(hostField3, init.hostField3, sizeof init.hostField3) == 0 &&
           std::memcmp(field1, deviceField1_, sizeof deviceField1_) == 0 &&
           std::memcmp(field2, deviceField2_, sizeof deviceField2_) == 0 &&
           std::memcmp(field3, deviceField3_, sizeof deviceField3_) == 0;
}

PreparedAnswer RegisterProtocol::Key(const KeyRequest& request, JournalEntry& logged)
{
    logged.pon = request.head.packetOrderNumber;
    // Only the first 8 bytes of the host's public value are journaled.
    logged.fields.emplace_back("hostPublic", HexText(request.hostPublic, 8) + "...");
    journal_.Add(logged);

    auto r = std::make_unique<KeyResponse>();
    *r = KeyResponse{};
    r->head = ReplyHead(request.head.packetOrderNumber);
    r->oneByte = kReplyFlag;
    std::string problem;
    {
        std::lock_guard lock(mutex_);
        if (!pairing_.initDone) {
            r->errorCode = kHandshakeSequenceError;
            problem = "no Init before the key request";
        } else if (!IdentityCopiedBack(request.brand, request.clientName, request.hostField3, request.deviceField1,
                                       request.deviceField2, request.deviceField3)) {
            r->errorCode = kHandshakePacketError;
            problem = "identity items not copied back";
        } else {
            // The raw RSA operation only takes values below the modulus.
            DhKeyPair own;
            bool ready = false;
            // Each attempt makes a new key pair, up to 64. The loop stops at the first public
            // value that can be written and lies below the modulus.
            for (int i = 0; i < kDhAttempts && !ready; ++i) {
                own = Kv_CRYPTO_DH_GenerateKey();
                ready = own && WriteDhPublicValue(own, r->devicePublic) && BelowModulus(*identity_, r->devicePublic);
            }
            // The shared secret is cleared before it is computed, so a failed computation leaves
            // no earlier secret behind.
            std::memset(pairing_.secret, 0, sizeof pairing_.secret);
            if (!ready || !SignRaw(*identity_, r->devicePublic, r->signature)) {
                r->errorCode = kHandshakeCryptoError;
                problem = "no key pair or signature";
            } else if (Kv_CRYPTO_DH_CalculateSharedSecret(pairing_.secret, request.hostPublic, own) < 0) {
                r->errorCode = kHandshakeCryptoError;
                problem = "the host's public value is not valid";
            }
        }
        // The Key fault is asked for on every key request, but its code is used only when the
        // exchange itself succeeded.
        const int injected = faults_.TakeHandshakeError(HandshakeStep::Key);
        if (r->errorCode == 0 && injected != 0)
            r->errorCode = injected;
        pairing_.keyDone = r->errorCode == 0;
        // Any error discards the whole pairing, so the host has to start again from Init.
        if (r->errorCode != 0)
            pairing_ = {};
    }
    // The bit is flipped after the pairing was kept. The register therefore still accepts the
    // Close that follows, while the host receives a signature that does not match.
    if (r->errorCode == 0 && faults_.TakeBadKeySignature())
        r->signature[kRsaModulusLength / 2] ^= 0x01;
    PreparedAnswer a = Prepare(*r, kTagKeyResponse, r->errorCode);
    if (!problem.empty())
        a.entry.fields.emplace_back("problem", problem);
    return a;
}

// The checks run in order: a completed key exchange, the copied-back identity, session key
// derivation, then the key-check value. Only a full success installs the new session. On any
// failure, including an injected one, the previous session stays as it was.
PreparedAnswer RegisterProtocol::Close(const CloseRequest& request, JournalEntry& logged)
{
    logged.pon = request.head.packetOrderNumber;
    logged.fields.emplace_back("kcv", HexText(request.kcv, sizeof request.kcv));
    journal_.Add(logged);

    CloseResponse r{};
    r.head = ReplyHead(request.head.packetOrderNumber);
    r.oneByte = kReplyFlag;
    std::string problem;
    {
        std::lock_guard lock(mutex_);
        SessionKeys keys{};
        uint8_t iv[kAesIvLength];
        Kcv own{};
        if (!pairing_.keyDone) {
            r.errorCode = kHandshakeSequenceError;
            problem = "no key exchange before Close";
        } else if (!IdentityCopiedBack(request.brand, request.clientName, request.hostField3, request.deviceField1,
                                       request.deviceField2, request.deviceField3)) {
            r.errorCode = kHandshakePacketError;
            problem = "identity items not copied back";
        } else if (DeriveSessionKeys(pairing_.secret, pairing_.deviceNonce, pairing_.init.hostNonce, iv, keys) != kGmp3Ok ||
                   !SessionKcv(keys, own)) {
            r.errorCode = kHandshakeCryptoError;
            problem = "session keys not derived";
        } else if (!ConstantTimeEqual(own.data(), request.kcv, own.size())) {
            r.errorCode = kHandshakeCryptoError;
            problem = "key-check value differs";
        }
        const int injected = faults_.TakeHandshakeError(HandshakeStep::Close);
        if (r.errorCode == 0 && injected != 0)
            r.errorCode = injected;
        if (r.errorCode == 0) {
            r.closeValue = kCloseValue;
            session_ = keys;
            kcv_ = own;
        }
        // The pairing is cleared whatever the outcome, so a second Close needs a new Init and key
        // exchange. The local copy of the keys is also wiped.
        pairing_ = {};
        std::memset(&keys, 0, sizeof keys);
    }
    PreparedAnswer a = Prepare(r, kTagCloseResponse, r.errorCode);
    if (!problem.empty())
        a.entry.fields.emplace_back("problem", problem);
    return a;
}

}  // namespace kv
