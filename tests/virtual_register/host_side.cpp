// The host's side of the line: the slave opened as a port, and messages built by the codec.
#include "host_side.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "answer_decoders.h"
#include "bcd.h"
#include "certificate.h"
#include "cipher.h"
#include "command_table.h"
#include "data_message.h"
#include "digest.h"
#include "key_store.h"
#include "message_writer.h"
#include "session_cipher.h"

namespace kvtest {
namespace {

constexpr uint8_t kStx = 0x02, kEtx = 0x03, kAck = 0x06;
// A frame adds STX, two LEN bytes, the XOR byte and ETX to LEN's count, so 4091 + 5 = 4096 bytes
// fit Fill's single read.
constexpr int kMaxFrameLen = 4096 - 5;  // a whole frame fits a 4096-byte read

// Copies text into a fixed field, zero-filled. Text of N or more characters fills the field
// without a terminating zero.
template <std::size_t N>
void Text(uint8_t (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    for (std::size_t i = 0; i < N && text[i] != '\0'; ++i)
        field[i] = static_cast<uint8_t>(text[i]);
}

// The terminal is cut to the field's size and zero-padded. An empty terminal leaves the field all
// zeros. Date and time are fixed, so the messages repeat from run to run.
void Head(kv::HandshakeHead& head, const std::string& terminal, int32_t pon)
{
    std::memset(head.terminal, 0, sizeof head.terminal);
    std::memcpy(head.terminal, terminal.data(), std::min(terminal.size(), sizeof head.terminal));
    head.packetOrderNumber = pon;
    head.date = 250314;
    head.time = 101500;
}

// The builder returns the length it wrote, and the buffer is cut to it. A returned 0 leaves an
// empty message.
template <class F>
Bytes Build(F build)
{
    Bytes buffer(kv::kGmp3BufferSize);
    buffer.resize(build(std::span<uint8_t>(buffer)));
    return buffer;
}

// Returns the index just past the first occurrence of the tag, where the caller's item bytes
// start. For example, a tag found at 20 with three bytes gives 23. Absence gives nullopt.
std::optional<std::size_t> Find(const Bytes& m, std::initializer_list<uint8_t> tag)
{
    const Bytes t(tag);
    const auto it = std::search(m.begin(), m.end(), t.begin(), t.end());
    if (it == m.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - m.begin()) + t.size();
}

}  // namespace

HostLine::HostLine(const std::string& path) : path_(path)
{
    Reopen();
}

HostLine::~HostLine()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Unread bytes from the previous descriptor are dropped. The descriptor is non-blocking, so reads
// and writes wait through poll with deadlines. O_NOCTTY keeps the slave from becoming the
// controlling terminal. Raw mode passes bytes such as STX and ETX through unchanged and
// unbuffered.
void HostLine::Reopen()
{
    if (fd_ >= 0)
        ::close(fd_);
    pending_.clear();
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
}

// Would-block, EINTR or a zero-byte write waits up to 100 ms for room and tries again. Any other
// error abandons the rest of the bytes without a report.
void HostLine::Write(const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
}

// The message already holds LEN through the XOR byte, so only STX and ETX are added.
void HostLine::WriteFrame(const Bytes& message)
{
    Bytes frame{kStx};
    frame.insert(frame.end(), message.begin(), message.end());
    frame.push_back(kEtx);
    Write(frame);
}

// Returns false once the deadline has passed or poll times out or fails. Returns true after a
// readable poll even when read got nothing, so callers loop until the deadline.
bool HostLine::Fill(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
        return false;
    uint8_t buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0)
        pending_.insert(pending_.end(), buffer, buffer + n);
    return true;
}

// On time-out it returns fewer than n bytes. Bytes beyond n stay in pending_ for the next call.
Bytes HostLine::Read(std::size_t n, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pending_.size() < n && Fill(deadline)) {
    }
    const std::size_t take = std::min(n, pending_.size());
    Bytes out(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
    return out;
}

HostLine::Received HostLine::ReadFrame(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // An STX announcing more than any frame holds starts no frame, as for the daemon.
        auto stx = std::find(pending_.begin(), pending_.end(), kStx);
        // An STX is skipped only once both of its LEN bytes have arrived. For example, 02 FF FF
        // announces 65535 > 4091, so the search moves to the next STX.
        while (stx != pending_.end() && pending_.end() - stx >= 3 && (stx[1] << 8 | stx[2]) > kMaxFrameLen)
            stx = std::find(stx + 1, pending_.end(), kStx);
        // Without an STX, at equals the buffer size and the checks below fail, so more bytes are
        // read.
        const std::size_t at = static_cast<std::size_t>(stx - pending_.begin());
        if (stx != pending_.end() && pending_.size() >= at + 3) {
            const std::size_t len = static_cast<std::size_t>(pending_[at + 1]) << 8 | pending_[at + 2];
            // A whole frame spans len + 5 bytes from STX. With LEN 0x0010 at 0, 21 bytes are
            // needed, and the message is bytes 1 to 19 (LEN, 16 bytes, XOR).
            if (pending_.size() >= at + len + 5) {
                Received r;
                r.before.assign(pending_.begin(), stx);
                r.message.assign(stx + 1, stx + static_cast<std::ptrdiff_t>(len + 4));
                // Everything up to and including the byte after the XOR byte is consumed, together
                // with the bytes ahead of the frame.
                pending_.erase(pending_.begin(), stx + static_cast<std::ptrdiff_t>(len + 5));
                return r;
            }
        }
        if (!Fill(deadline))
            return Received{pending_, {}};
    }
}

Bytes HostLine::ReadNow()
{
    // Keeps reading while data arrives within 1 ms windows, then hands over all of it and empties
    // the buffer.
    while (Fill(std::chrono::steady_clock::now() + std::chrono::milliseconds(1))) {
    }
    Bytes out;
    out.swap(pending_);
    return out;
}

HostSide::HostSide(HostLine& line, std::string terminal) : line_(line), terminal_(std::move(terminal))
{
    Text(initRequest_.brand, "LURA");
    Text(initRequest_.clientName, "register tests");
    Text(initRequest_.versionText, "1.0.0.30");
    // The host nonce here also goes into CloseMessage's session key derivation.
    Text(initRequest_.hostNonce, "0123456789ABCDEF");
}

// ReadFrame skips to the answer frame, so the register's ACK of the request lands in before. An
// ACK goes back only when a frame came.
Bytes HostSide::Exchange(const Bytes& request, Bytes* before)
{
    line_.WriteFrame(request);
    HostLine::Received r = line_.ReadFrame();
    if (before)
        *before = r.before;
    if (!r.message.empty())
        line_.Write({kAck});
    return r.message;
}

Bytes HostSide::EchoMessage(int32_t pon, const uint8_t* kcv, bool temporary) const
{
    kv::EchoRequest r{};
    // A temporary echo carries an all-zero terminal field.
    Head(r.head, temporary ? std::string() : terminal_, pon);
    r.head.date = r.head.time = 1741947300;  // clock values: the builder converts them
    if (kcv)
        std::memcpy(r.kcv, kcv, sizeof r.kcv);
    return Build([&](std::span<uint8_t> out) { return kv::Gmp3_BuildEchoRequest(out, r); });
}

Bytes HostSide::InitMessage(int32_t pon) const
{
    // Init, key and Close all work from the one stored request, so they repeat the same identity
    // and nonce.
    kv::InitRequest r = initRequest_;
    Head(r.head, terminal_, pon);
    return Build([&](std::span<uint8_t> out) { return kv::Gmp3_BuildInitRequest(out, r); });
}

// The key and Close requests repeat the host's identity items of the Init
// request and the register's of its Init reply (when one came).
template <class Request>
void CopyIdentity(Request& r, const kv::InitRequest& initRequest, const std::optional<kv::InitResponse>& init)
{
    std::memcpy(r.brand, initRequest.brand, sizeof r.brand);
    std::memcpy(r.clientName, initRequest.clientName, sizeof r.clientName);
    std::memcpy(r.hostField3, initRequest.hostField3, sizeof r.hostField3);
    // Without an Init reply, the device fields keep the zeros of the caller's value-initialised
    // request.
    if (init) {
        std::memcpy(r.deviceField1, init->deviceField1, sizeof r.deviceField1);
        std::memcpy(r.deviceField2, init->deviceField2, sizeof r.deviceField2);
        std::memcpy(r.deviceField3, init->deviceField3, sizeof r.deviceField3);
    }
}

Bytes HostSide::KeyMessage(int32_t pon)
{
    kv::KeyRequest r{};
    Head(r.head, terminal_, pon);
    CopyIdentity(r, initRequest_, init);
    // Each call makes a new key pair and replaces dh_. CloseMessage uses whichever pair was made
    // last, so it must follow the KeyMessage whose public value the register answered.
    dh_ = kv::Kv_CRYPTO_DH_GenerateKey();
    kv::WriteDhPublicValue(dh_, r.hostPublic);
    r.oneByte = 1;
    return Build([&](std::span<uint8_t> out) { return kv::Gmp3_BuildKeyRequest(out, r); });
}

Bytes HostSide::CloseMessage(int32_t pon, bool wrongKcv)
{
    kv::CloseRequest r{};
    Head(r.head, terminal_, pon);
    CopyIdentity(r, initRequest_, init);
    // The session keys and kcv are computed only when both the Init and key replies are held and
    // the secret and derivation succeed. Otherwise the members keep their earlier values, zeros at
    // first.
    if (key && init) {
        uint8_t secret[kv::kDhValueLength] = {};
        uint8_t iv[16];
        if (kv::Kv_CRYPTO_DH_CalculateSharedSecret(secret, key->devicePublic, dh_) > 0 &&
            kv::DeriveSessionKeys(secret, init->deviceNonce, initRequest_.hostNonce, iv, keys) == 0) {
            // The daemon's way: the key goes through slot 9.
            uint8_t ones[32];
            std::memset(ones, 0xFF, sizeof ones);
            std::size_t n = 0;
            kv::Kv_CRYPTO_SetKey(kv::kSessionKeySlot, keys.Key_ENC);
            // The KCV is 32 bytes of 0xFF encrypted with the new Key_ENC and IV. It stays in the
            // member kcv for later echo requests.
            kv::Kv_CRYPTO_EncryptAES_Generic(kv::kSessionKeySlot, ones, sizeof ones, keys.IV, kcv, sizeof kcv, &n, 0);
        }
    }
    std::memcpy(r.kcv, kcv, sizeof r.kcv);
    // Only the copy that is sent gets the flipped bit, so the member kcv stays right.
    if (wrongKcv)
        r.kcv[5] ^= 0x40;
    r.oneByte = 1;
    return Build([&](std::span<uint8_t> out) { return kv::Gmp3_BuildCloseRequest(out, r); });
}

Bytes HostSide::CommandMessage(kv::CommandType commandType, int32_t pon, const Bytes& payload, bool wrongHmac) const
{
    const kv::CommandInfo* info = kv::FindCommand(kv::ToUnderlying(commandType));
    uint8_t cipher[4096];
    std::size_t n = 0;
    // Only commands with a data tag and a non-empty payload are encrypted. Otherwise the
    // ciphertext is empty.
    if (info->dataTag != 0 && !payload.empty()) {
        kv::Kv_CRYPTO_SetKey(kv::kSessionKeySlot, keys.Key_ENC);
        kv::Kv_CRYPTO_EncryptAES_Generic(kv::kSessionKeySlot, payload.data(), payload.size(), keys.IV, cipher,
                                         sizeof cipher, &n, 1);
    }
    uint8_t hmacKey[32];
    std::memcpy(hmacKey, keys.Key_HMAC, sizeof hmacKey);
    // The bit is flipped in a copy, so keys stays sound for later commands.
    if (wrongHmac)
        hmacKey[0] ^= 1;
    kv::DataMessageInput in;
    in.terminal = terminal_;
    in.packetOrderNumber = static_cast<uint32_t>(pon);
    in.date = 250314;
    in.time = 101500;
    in.groupTag = info->groupTag;
    in.dataTag = info->dataTag;
    in.ciphertext = std::span<const uint8_t>(cipher, n);
    in.keyHmac = hmacKey;
    return Build([&](std::span<uint8_t> out) { return kv::Gmp3_BuildDataMessage(out, in); });
}

std::optional<kv::EchoResponse> HostSide::Echo(int32_t pon, const uint8_t* kcv)
{
    return Parse<kv::EchoResponse>(Exchange(EchoMessage(pon, kcv)));
}

// The order matters. The Init reply gives the device nonce and certificate, and the key reply
// gives the device's public value, and CloseMessage needs both to derive keys. The PONs run 1 to
// 4. signatureMatches is recorded for the tests and does not change the result.
bool HostSide::Pair()
{
    if (!Echo(1))
        return false;
    init = Parse<kv::InitResponse>(Exchange(InitMessage(2)));
    if (!init || init->errorCode != 0)
        return false;
    key = Parse<kv::KeyResponse>(Exchange(KeyMessage(3)));
    if (!key || key->errorCode != 0)
        return false;
    std::vector<uint8_t> recovered;
    const std::string_view pem = kv::BoundedText(init->certificate, sizeof init->certificate);
    signatureMatches = kv::RsaPublicDecryptWithCertificate(pem, key->signature, recovered) == 256 &&
                       std::equal(recovered.begin(), recovered.end(), key->devicePublic);
    close = Parse<kv::CloseResponse>(Exchange(CloseMessage(4)));
    return close && close->errorCode == 0;
}

// A message under 17 bytes gives the defaults, PON -1 and no code. The group tag is bytes 14 to 16
// read big-endian, so FF 8E 0A gives 0xFF8E0A.
AnswerView ReadAnswer(const Bytes& m)
{
    AnswerView a;
    if (m.size() < 17)
        return a;
    a.groupTag = static_cast<uint32_t>(m[14]) << 16 | static_cast<uint32_t>(m[15]) << 8 | m[16];
    // The byte after each tag is skipped. The PON is three BCD bytes and the code two characters.
    if (const auto p = Find(m, {0xDF, 0x82, 0x08}); p && *p + 4 <= m.size())
        a.pon = static_cast<int64_t>(kv::BcdToInt(&m[*p + 1], 3));
    if (const auto p = Find(m, {0xDF, 0x82, 0x0D}); p && *p + 3 <= m.size())
        a.code.assign(reinterpret_cast<const char*>(&m[*p + 1]), 2);
    if (const auto p = Find(m, {0xDF, 0xE1}); p && *p + 2 <= m.size()) {
        // The byte after DF E1 completes the data tag, so 0x31 gives 0xDFE131.
        a.dataTag = 0xDFE100u | m[*p];
        std::size_t at = *p + 1;
        // The length is a single byte, or after 0x81 the next byte, or after 0x82 the next two
        // bytes big-endian. For example, 82 01 20 gives 288. The ciphertext is kept only when it
        // fits the message.
        std::size_t n = m[at++];
        if (n == 0x81) {
            n = m[at++];
        } else if (n == 0x82) {
            n = static_cast<std::size_t>(m[at]) << 8 | m[at + 1];
            at += 2;
        }
        if (at + n <= m.size())
            a.ciphertext.assign(m.begin() + static_cast<std::ptrdiff_t>(at), m.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    if (const auto p = Find(m, {0xDF, 0xEF, 0x0F}); p && *p + 33 <= m.size())
        a.hmac = Bytes(m.begin() + static_cast<std::ptrdiff_t>(*p + 1), m.begin() + static_cast<std::ptrdiff_t>(*p + 33));
    return a;
}

Bytes DecryptAnswer(const kv::SessionKeys& keys, const AnswerView& answer, bool* hmacMatches)
{
    // The HMAC covers the ciphertext only and is checked before, and apart from, decryption. A
    // missing HMAC counts as no match.
    if (hmacMatches)
        *hmacMatches = answer.hmac && kv::HmacSha256Matches(keys.Key_HMAC, 32, answer.ciphertext.data(),
                                                            answer.ciphertext.size(), answer.hmac->data());
    uint8_t plain[4096];
    std::size_t n = 0;
    kv::Kv_CRYPTO_SetKey(kv::kSessionKeySlot, keys.Key_ENC);
    // A failed decryption returns an empty result. Plain data is limited to 4096 bytes.
    if (kv::Kv_CRYPTO_DecryptAES_Generic(kv::kSessionKeySlot, answer.ciphertext.data(), answer.ciphertext.size(),
                                         keys.IV, plain, sizeof plain, &n, 1) != 0)
        return {};
    return Bytes(plain, plain + n);
}

std::string DecodeAnswerMembers(const kv::SessionKeys& keys, const Bytes& message)
{
    if (message.size() < 3)
        return {};
    // Only the first len bytes are searched, where len comes from the first two bytes, capped at
    // the message size. A 100-byte message with LEN 0x0050 is read as 80 bytes.
    const std::size_t len = std::min<std::size_t>(message.size(), static_cast<std::size_t>(message[0]) << 8 | message[1]);
    const std::span<const uint8_t> firstLen(message.data(), len);
    const auto at = Find(Bytes(firstLen.begin(), firstLen.end()), {0xDF, 0xE1});
    if (!at || *at + 1 >= len)
        return {};
    const uint32_t dataTag = 0xDFE100u | message[*at];
    const kv::ItemValue item = kv::ReadBerValue(firstLen, *at + 1);
    std::vector<uint8_t> plain;
    if (!item.ok || !kv::DecryptForSession(keys, item.value, plain))
        return {};
    kv::AnswerContext context;
    context.message = firstLen;
    context.mainItemEnd = item.end;
    // The decoders call this to decrypt secondary items under the same keys as the main item.
    context.decrypt = [&keys](std::span<const uint8_t> cipher, std::vector<uint8_t>& out) {
        return kv::DecryptForSession(keys, cipher, out);
    };
    kv::JsonStringBuffer text;
    kv::JsonWriter out(text);
    out.StartObject();
    const kv::DecodeResult decoded = kv::DecodeAnswerPayload(dataTag, plain, context, out);
    out.EndObject();
    // A failed secondary item discards the whole result, even when the main data decoded.
    if (!decoded.decoded || decoded.secondaryFailed)
        return {};
    return text.GetString();
}

}  // namespace kvtest
