// Builders of the eight handshake messages.
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "datetime.h"
#include "gmp3_tags.h"
#include "handshake.h"
#include "message_writer.h"

namespace kv {
namespace {

// A sub-group opener: the two-byte sub-group tag and its length bytes, which
// are fixed bytes of the wire format rather than counted from the items (the
// echo reply's DF 6F 4C is shorter than its items, and the Init reply's
// DF 6E 0D 40 has no 0x82).
struct Opener {
    // Two-byte sub-group tag, written high byte first.
    uint16_t subGroup;
    // Up to three length bytes copied verbatim; only the first lengthBytes of them are written.
    std::array<uint8_t, 3> length;
    std::size_t lengthBytes;
};

// Every message's header sub-group carries the fixed length byte 0x15 before the three header
// numbers.
constexpr Opener kHeaderOpener{kSubGroupHeader, {0x15}, 1};
constexpr Opener kInitDataOpener{kSubGroupData, {0x58}, 1};           // Init request and reply
constexpr Opener kInitRequestKeysOpener{kSubGroupKeys, {0x48}, 1};
constexpr Opener kInitReplyKeysOpener{kSubGroupKeys, {0x0D, 0x40}, 2};
// The two length bytes 81 88 make this opener four bytes long on the wire.
constexpr Opener kIdentityOpener{kSubGroupData, {0x81, 0x88}, 2};     // key and Close requests
// The three length bytes 82 01 0B make this opener five bytes long.
constexpr Opener kKeyRequestKeysOpener{kSubGroupKeys, {0x82, 0x01, 0x0B}, 3};
constexpr Opener kKeyReplyAuthOpener{kSubGroupAuth, {0x82, 0x02, 0x17}, 3};
constexpr Opener kCloseRequestAuthOpener{kSubGroupAuth, {0x29}, 1};
constexpr Opener kCloseReplyAuthOpener{kSubGroupAuth, {0x11}, 1};
constexpr Opener kEchoRequestAuthOpener{kSubGroupAuth, {0x50}, 1};
constexpr Opener kEchoReplyAuthOpener{kSubGroupAuth, {0x4C}, 1};

// The certificate item's length is the fixed BCD pair 12 00 after 0x82, which
// reads back as 3072.
constexpr std::array<uint8_t, 3> kCertificateLength{0x82, 0x12, 0x00};

// Hands the bytes to Gmp3_AppendItem with tag 0, the form these helpers use for bytes that carry
// no tag or length of their own.
void Raw(Gmp3Writer& msg, std::span<const uint8_t> bytes)
{
    Gmp3_AppendItem(msg, 0, bytes.size(), bytes.data());
}

void Open(Gmp3Writer& msg, const Opener& opener)
{
    // The subGroup is split high byte first and the opener's chosen length bytes follow, so
    // kKeyRequestKeysOpener writes its two tag bytes and then 82 01 0B.
    const uint8_t tag[2] = {static_cast<uint8_t>(opener.subGroup >> 8), static_cast<uint8_t>(opener.subGroup)};
    Raw(msg, tag);
    Raw(msg, std::span<const uint8_t>(opener.length.data(), opener.lengthBytes));
}

// A three-byte item tag written raw, before a hand-made length field.
void Tag(Gmp3Writer& msg, uint32_t tag)
{
    // The low three bytes of the tag, high byte first; any higher byte of the uint32_t is dropped.
    const uint8_t bytes[3] = {static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 8),
                              static_cast<uint8_t>(tag)};
    Raw(msg, bytes);
}

// N comes from the array type, so the whole fixed-width field is written, zero fill included: a
// 20-byte brand is always a 20-byte item.
template <std::size_t N>
void Item(Gmp3Writer& msg, uint32_t tag, const uint8_t (&field)[N])
{
    Gmp3_AppendItem(msg, tag, N, field);
}

void Number(Gmp3Writer& msg, uint32_t tag, int64_t value, int digits)
{
    // digits is passed through as the BCD width. The callers give 3 for the header numbers, 2 for
    // error and close values and 1 for the one-byte item, matching the item sizes the parser reads
    // back.
    Gmp3_AppendBcdItem(msg, tag, static_cast<uint64_t>(value), digits);
}

void Start(Gmp3Writer& msg, const HandshakeHead& head, uint32_t groupTag, int64_t date, int64_t time)
{
    // The terminal is taken as all 12 bytes, zeros included, since the field has no terminator.
    // The group tag opens the message, and FinishMessage closes it with the same tag.
    Gmp3_StartMessage(msg, std::string_view(head.terminal, sizeof head.terminal), groupTag);
    Open(msg, kHeaderOpener);
    // Header items come in a fixed order: packet order, date, time.
    Number(msg, kTagPacketOrder, head.packetOrderNumber, 3);
    Number(msg, kTagDate, date, 3);
    Number(msg, kTagTime, time, 3);
}

void Start(Gmp3Writer& msg, const HandshakeHead& head, uint32_t groupTag)
{
    // Uses the record's stored date and time as they are; only the echo request converts them
    // first.
    Start(msg, head, groupTag, head.date, head.time);
}

// DFC107 to DFC10C, as the key and Close requests carry them.
template <class R>
void IdentityItems(Gmp3Writer& msg, const R& r)
{
    // Both KeyRequest and CloseRequest have these six fields, so one template serves both and
    // keeps their identity items in the same wire order.
    Open(msg, kIdentityOpener);
    Item(msg, kTagHostBrand, r.brand);
    Item(msg, kTagHostClientName, r.clientName);
    Item(msg, kTagHostField3, r.hostField3);
    Item(msg, kTagDeviceField1, r.deviceField1);
    Item(msg, kTagDeviceField2, r.deviceField2);
    Item(msg, kTagDeviceField3, r.deviceField3);
}

}  // namespace

std::size_t Gmp3_BuildInitRequest(std::span<uint8_t> out, const InitRequest& r)
{
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagInitRequest);
    Open(msg, kInitDataOpener);
    Item(msg, kTagHostBrand, r.brand);
    Item(msg, kTagHostClientName, r.clientName);
    Item(msg, kTagHostField3, r.hostField3);
    Item(msg, kTagHostNonce, r.hostNonce);
    Open(msg, kInitRequestKeysOpener);
    Item(msg, kTagVersionText, r.versionText);
    Item(msg, kTagInitField, r.initField);
    // Item order follows the wire layout. The parser finds items by tag in any order, but the
    // opener bytes must match its table.
    return Gmp3_FinishMessage(msg, kTagInitRequest);
}

std::size_t Gmp3_BuildInitResponse(std::span<uint8_t> out, const InitResponse& r)
{
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagInitResponse);
    Open(msg, kInitDataOpener);
    Item(msg, kTagDeviceField1, r.deviceField1);
    Item(msg, kTagDeviceField2, r.deviceField2);
    Item(msg, kTagDeviceField3, r.deviceField3);
    Item(msg, kTagDeviceNonce, r.deviceNonce);
    Open(msg, kInitReplyKeysOpener);
    Item(msg, kTagVersionText, r.versionText);
    // The certificate item is assembled by hand: tag, then the fixed 82 12 00 length, then all
    // 3072 bytes of the field, whether or not the PEM text fills it.
    Tag(msg, kTagCertificate);
    Raw(msg, kCertificateLength);
    Gmp3_AppendItem(msg, 0, sizeof r.certificate, reinterpret_cast<const uint8_t*>(r.certificate));
    Item(msg, kTagInitValueA, r.initValueA);
    // Only the first byte of the 256-byte initValueB is sent, as a one-byte item whose length the
    // parser reads as BCD.
    Gmp3_AppendItem(msg, kTagInitValueB, 1, r.initValueB);
    Number(msg, kTagErrorCode, r.errorCode, 2);
    Number(msg, kTagOneByte, r.oneByte, 1);
    return Gmp3_FinishMessage(msg, kTagInitResponse);
}

std::size_t Gmp3_BuildKeyRequest(std::span<uint8_t> out, const KeyRequest& r)
{
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagKeyRequest);
    IdentityItems(msg, r);
    Open(msg, kKeyRequestKeysOpener);
    Item(msg, kTagDhPublic, r.hostPublic);
    Number(msg, kTagOneByte, r.oneByte, 1);
    return Gmp3_FinishMessage(msg, kTagKeyRequest);
}

std::size_t Gmp3_BuildKeyResponse(std::span<uint8_t> out, const KeyResponse& r)
{
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagKeyResponse);
    Open(msg, kKeyReplyAuthOpener);
    Item(msg, kTagDhPublic, r.devicePublic);
    Number(msg, kTagErrorCode, r.errorCode, 2);
    Number(msg, kTagOneByte, r.oneByte, 1);
    Item(msg, kTagSignature, r.signature);
    return Gmp3_FinishMessage(msg, kTagKeyResponse);
}

std::size_t Gmp3_BuildCloseRequest(std::span<uint8_t> out, const CloseRequest& r)
{
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagCloseRequest);
    IdentityItems(msg, r);
    Open(msg, kCloseRequestAuthOpener);
    Item(msg, kTagKcv, r.kcv);
    Number(msg, kTagOneByte, r.oneByte, 1);
    return Gmp3_FinishMessage(msg, kTagCloseRequest);
}

std::size_t Gmp3_BuildCloseResponse(std::span<uint8_t> out, const CloseResponse& r)
{
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagCloseResponse);
    Open(msg, kCloseReplyAuthOpener);
    Number(msg, kTagErrorCode, r.errorCode, 2);
    Number(msg, kTagCloseValue, r.closeValue, 2);
    Number(msg, kTagOneByte, r.oneByte, 1);
    return Gmp3_FinishMessage(msg, kTagCloseResponse);
}

std::size_t Gmp3_BuildEchoRequest(std::span<uint8_t> out, const EchoRequest& r)
{
    // The record holds clock values here; the time item carries HHMM.
    Gmp3Writer msg(out);
    // The stored clock values are converted into the date and time items here, with 0 as each
    // helper's second argument.
    Start(msg, r.head, kTagEchoRequest, DateToYymmdd(static_cast<time_t>(r.head.date), 0),
          TimeToHhmmss(static_cast<time_t>(r.head.time), 0));
    Open(msg, kEchoRequestAuthOpener);
    Item(msg, kTagVersionText, r.versionText);
    Item(msg, kTagKcv, r.kcv);
    Item(msg, kTagEchoField, r.echoField);
    return Gmp3_FinishMessage(msg, kTagEchoRequest);
}

std::size_t Gmp3_BuildEchoResponse(std::span<uint8_t> out, const EchoResponse& r)
{
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagEchoResponse);
    Open(msg, kEchoReplyAuthOpener);
    Number(msg, kTagErrorCode, r.errorCode, 2);
    Item(msg, kTagVersionText, r.versionText);
    Item(msg, kTagKcv, r.kcv);
    Item(msg, kTagEchoField, r.echoField);
    return Gmp3_FinishMessage(msg, kTagEchoResponse);
}

}  // namespace kv
