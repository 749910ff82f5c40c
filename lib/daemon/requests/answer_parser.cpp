// A register's answer checked, decrypted and decoded into the daemon's reply, and that reply sent.
#include "answer_parser.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include <openssl/crypto.h>

#include "answer_decoders.h"
#include "answer_layouts.h"
#include "charset.h"
#include "checked_json.h"
#include "cipher.h"
#include "digest.h"
#include "dump.h"
#include "gmp3_tags.h"
#include "kv_daemon.h"
#include "message_router.h"
#include "payload_layout.h"
#include "response_texts.h"
#include "session_aes.h"
#include "trace.h"

// Every line of the answer's parsing is traced under the one operation's name.
#define KV_PARSE_TRACE(...) ::kv::Trace(__FILE_NAME__, __LINE__, "ParseResponse", __VA_ARGS__)

namespace kv {
namespace {

constexpr uint32_t kDataTagPrefix = kDataItemBase >> 8;  // DF E1
constexpr std::size_t kHmacLength = 32;
constexpr std::size_t kAesBlock = 16;

// Routes the decoders' trace lines and dumps to the daemon's outputs.
class ReplyTracer final : public DecodeTracer {
public:
    void Line(std::string_view text) override
    {
        KV_PARSE_TRACE("%.*s", static_cast<int>(text.size()), text.data());
    }
    void Dump(const char* title, std::span<const uint8_t> bytes) override
    {
        HexDump(title, bytes.data(), bytes.size());
    }
    void Print(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
};

// Plaintext is wiped before its memory is given back: answers may hold passwords.
struct Plaintext {
    std::vector<uint8_t> bytes;
    ~Plaintext() { Wipe(); }
    void Wipe()
    {
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
        bytes.clear();
    }
};

// Decrypts one item value with the device's session and removes the front
// padding; false for an empty value, one that is not whole blocks, a key that
// cannot be loaded and bad padding.
bool DecryptValue(const KvDevice& device, std::span<const uint8_t> cipher, std::vector<uint8_t>& plain)
{
    plain.clear();
    if (cipher.empty() || cipher.size() % kAesBlock != 0)
        return false;
    plain.assign(cipher.size(), 0);
    HexDumpSecret("Device IV : \n", sizeof device.session.IV);
    const std::optional<std::size_t> length =
        RunSessionAes(device.daemon(), device.session, SessionAesStep::DecryptAndUnpad, cipher, plain);
    plain.resize(length.value_or(0));
    return length.has_value();
}

enum class DataOutcome { Decoded, NotDecoded, CryptoFailed };

struct DataResult {
    DataOutcome outcome = DataOutcome::NotDecoded;
    bool secondaryFailed = false;
};

// The data item of a successful answer: check, decrypt and decode it into the
// reply object opened on `out`. Writes nothing unless it decoded.
DataResult DecodeDataItem(const KvDevice& device, std::span<const uint8_t> view, std::span<const uint8_t> firstLen,
                          JsonWriter& out)
{
    const std::size_t tagAt = FindItem(view, 0, kDataTagPrefix, 2);
    if (tagAt == std::string_view::npos)
        return {};  // a plain success without data
    // p: the E1 of the tag; the third tag byte names the layout.
    const std::size_t p = tagAt + 1;
    const ItemValue item = p + 1 < view.size() ? ReadBerValue(view, p + 2) : ItemValue{};
    if (!item.ok || item.value.empty() || item.value.size() % kAesBlock != 0) {
        KV_PARSE_TRACE("Data item length %d does not fit the message\n", static_cast<int>(item.value.size()));
        return {DataOutcome::CryptoFailed};
    }
    const uint32_t dataTag = kDataItemBase | view[p + 1];
    const std::span<const uint8_t> cipher = item.value;

    // Data without its HMAC could come from anyone on the line: it counts as a
    // wrong HMAC. Searched outside every ciphertext, whose random bytes could
    // hold the tag.
    const auto mine = HmacSha256(device.session.Key_HMAC, sizeof device.session.Key_HMAC, cipher.data(),
                                 cipher.size());
    if (!mine) {
        KV_PARSE_TRACE("Hmac tag olusturalamadi.\n");
        return {DataOutcome::CryptoFailed};
    }
    const std::size_t hmacAt = FindItem(view, 0, kTagHmac);
    // Tag, one length byte, then the 32 bytes.
    const bool whole = hmacAt != std::string_view::npos && hmacAt + 4 + kHmacLength <= view.size();
    const std::span<const uint8_t> received = whole ? view.subspan(hmacAt + 4, kHmacLength) : std::span<const uint8_t>{};
    if (!whole || !ConstantTimeEqual(mine->data(), received.data(), kHmacLength)) {
        KV_PARSE_TRACE("Hmac degeri tutmuyor\n");
        HexDump("my hmac", mine->data(), mine->size());
        HexDump("Gelen HMac", received.data(), received.size());
        return {DataOutcome::CryptoFailed};
    }

    Plaintext plain;
    if (!DecryptValue(device, cipher, plain.bytes))
        return {DataOutcome::CryptoFailed};
    if (AnswerCarriesPassword(dataTag))
        HexDumpSecret("decData", plain.bytes.size());
    else
        HexDump("decData", plain.bytes.data(), plain.bytes.size());

    ReplyTracer tracer;
    AnswerContext context;
    context.message = firstLen;
    context.mainItemEnd = item.end;
    context.decrypt = [&device](std::span<const uint8_t> value, std::vector<uint8_t>& bytes) {
        return DecryptValue(device, value, bytes);
    };
    context.tracer = &tracer;
    const DecodeResult decoded = DecodeAnswerPayload(dataTag, plain.bytes, context, out);
    if (!decoded.decoded) {
        KV_PARSE_TRACE("Parsing Error Data tag is not valid\n");
        return {};
    }
    return {DataOutcome::Decoded, decoded.secondaryFailed};
}

void WriteStatusMembers(JsonWriter& out, std::string_view terminal, int32_t status, std::string_view response)
{
    out.Key("terminal Seri no");
    out.String(terminal.data(), static_cast<rapidjson::SizeType>(terminal.size()));
    out.Key("status");
    out.Int(status);
    out.Key("response");
    out.String(response.data(), static_cast<rapidjson::SizeType>(response.size()));
}

bool IsDigit(uint8_t b)
{
    return b >= '0' && b <= '9';
}

// The message within its LEN field (and the LEN field itself): no search
// looks further. Empty when it has no LEN field.
std::span<const uint8_t> WithinLength(std::span<const uint8_t> message)
{
    if (message.size() < 2)
        return {};
    const std::size_t len = static_cast<std::size_t>(message[0]) << 8 | message[1];
    return message.first(std::min(len + 2, message.size()));
}

// The two bytes of the response code item: tag, one length byte (not
// checked), two ASCII digits. None when the item is missing or cut.
std::optional<std::pair<uint8_t, uint8_t>> ResponseCodeBytes(std::span<const uint8_t> view)
{
    const std::size_t codeAt = FindItem(view, 0, kTagResponseCode);
    if (codeAt == std::string_view::npos || codeAt + 5 >= view.size())
        return std::nullopt;
    return std::make_pair(view[codeAt + 4], view[codeAt + 5]);
}

}  // namespace

std::optional<int32_t> RegisterResponseCode(std::span<const uint8_t> message)
{
    const auto digits = ResponseCodeBytes(WithinLength(message));
    if (!digits || !IsDigit(digits->first) || !IsDigit(digits->second))
        return std::nullopt;
    return 10 * (digits->first - '0') + (digits->second - '0');
}

std::string StatusReply(std::string_view terminal, int32_t status, std::string_view response)
{
    return JsonObjectText([&](JsonWriter& out) { WriteStatusMembers(out, terminal, status, response); });
}

std::string DaemonReplyOf(const KvDevice& device, std::span<const uint8_t> message)
{
    KV_PARSE_TRACE("\n");
    const std::string& serial = device.serial;
    const std::span<const uint8_t> view = WithinLength(message);
    const std::size_t len = view.empty() ? 0 : static_cast<std::size_t>(message[0]) << 8 | message[1];
    const std::span<const uint8_t> firstLen = message.first(std::min(len, message.size()));
    const auto digits = ResponseCodeBytes(view);
    if (!digits)
        return StatusReply(serial, kStatusBrokenPacket, kBrokenPacketText);
    const auto [high, low] = *digits;
    const int32_t code = 10 * (high - 0x30) + (low - 0x30);
    // Non-digits that would read as success or as one of the daemon's own
    // statuses are a damaged answer, never "OK".
    if ((!IsDigit(high) || !IsDigit(low)) && code <= 0)
        return StatusReply(serial, kStatusBrokenPacket, kBrokenPacketText);

    int32_t status = code;
    std::string_view response = errorMessageMap(code);
    JsonStringBuffer text;
    JsonWriter out(text);
    out.StartObject();
    if (high == '0' && low == '0') {
        const DataResult data = DecodeDataItem(device, view, firstLen, out);
        if (data.outcome == DataOutcome::CryptoFailed) {
            status = kStatusCryptoFailed;
            response = errorMessageMap(kStatusCryptoFailed);
        } else if (data.secondaryFailed) {
            response = errorMessageMap(kStatusCryptoFailed);
        }
    }
    WriteStatusMembers(out, serial, status, response);
    out.EndObject();
    return {text.GetString(), text.GetSize()};
}

void ParseResponse(const KvDevice& device, std::span<const uint8_t> message)
{
    device.daemon().sendResponse(DaemonReplyOf(device, message), device.serial);
}

void KvDaemon::sendResponse(const std::string& reply, std::string_view terminal)
{
    KV_TRACE("\n");
    const ConvertedText utf8 = iso8859_9_to_utf8(reply.c_str());
    if (utf8) {
        KvIPC_PostMessage(kClientEndpoint, utf8.get());
        return;
    }
    // The converter fails only when memory runs out. The unconverted text is
    // no UTF-8, so the client could not read it, and a reply without a status
    // reads as a success there: it learns that an answer could not be read.
    KvIPC_PostMessage(kClientEndpoint, StatusReply(terminal, kStatusBrokenPacket, kBrokenPacketText).c_str());
}

}  // namespace kv
