// Builders of the eight handshake messages. Sub-group openers are fixed bytes
// of the wire format (their lengths are not recomputed; the echo reply's DF 6F
// 4C is shorter than its items, and the Init reply's DF 6E 0D 40 has no 0x82).
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "datetime.h"
#include "gmp3_tags.h"
#include "handshake.h"
#include "message_writer.h"

namespace kv {
namespace {

void Raw(Gmp3Writer& msg, std::initializer_list<uint8_t> bytes)
{
    Gmp3_AppendItem(msg, 0, bytes.size(), std::data(bytes));
}

template <std::size_t N>
void Item(Gmp3Writer& msg, uint32_t tag, const uint8_t (&field)[N])
{
    Gmp3_AppendItem(msg, tag, N, field);
}

void Number(Gmp3Writer& msg, uint32_t tag, int64_t value, int digits)
{
    Gmp3_AppendBcdItem(msg, tag, static_cast<uint64_t>(value), digits);
}

void Start(Gmp3Writer& msg, const HandshakeHead& head, uint32_t groupTag, int64_t date, int64_t time)
{
    Gmp3_StartMessage(msg, std::string_view(head.terminal, sizeof head.terminal), groupTag);
    Raw(msg, {0xDF, 0x02, 0x15});
    Number(msg, kTagPacketOrder, head.packetOrderNumber, 3);
    Number(msg, kTagDate, date, 3);
    Number(msg, kTagTime, time, 3);
}

void Start(Gmp3Writer& msg, const HandshakeHead& head, uint32_t groupTag)
{
    Start(msg, head, groupTag, head.date, head.time);
}

// DFC107 to DFC10C, as the key and Close requests carry them.
template <class R>
void IdentityItems(Gmp3Writer& msg, const R& r)
{
    Raw(msg, {0xDF, 0x41, 0x81, 0x88});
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
    Raw(msg, {0xDF, 0x41, 0x58});
    Item(msg, kTagHostBrand, r.brand);
    Item(msg, kTagHostClientName, r.clientName);
    Item(msg, kTagHostField3, r.hostField3);
    Item(msg, kTagHostNonce, r.hostNonce);
    Raw(msg, {0xDF, 0x6E, 0x48});
    Item(msg, kTagVersionText, r.versionText);
    Item(msg, kTagInitField, r.initField);
    return Gmp3_FinishMessage(msg, kTagInitRequest);
}

std::size_t Gmp3_BuildInitResponse(std::span<uint8_t> out, const InitResponse& r)
{
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagInitResponse);
    Raw(msg, {0xDF, 0x41, 0x58});
    Item(msg, kTagDeviceField1, r.deviceField1);
    Item(msg, kTagDeviceField2, r.deviceField2);
    Item(msg, kTagDeviceField3, r.deviceField3);
    Item(msg, kTagDeviceNonce, r.deviceNonce);
    Raw(msg, {0xDF, 0x6E, 0x0D, 0x40});
    Item(msg, kTagVersionText, r.versionText);
    // The certificate's length is the BCD pair 12 00, which reads back as 3072.
    Raw(msg, {0xDF, 0xEF, 0x01, 0x82, 0x12, 0x00});
    Gmp3_AppendItem(msg, 0, sizeof r.certificate, reinterpret_cast<const uint8_t*>(r.certificate));
    Item(msg, kTagInitValueA, r.initValueA);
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
    Raw(msg, {0xDF, 0x6E, 0x82, 0x01, 0x0B});
    Item(msg, kTagDhPublic, r.hostPublic);
    Number(msg, kTagOneByte, r.oneByte, 1);
    return Gmp3_FinishMessage(msg, kTagKeyRequest);
}

std::size_t Gmp3_BuildKeyResponse(std::span<uint8_t> out, const KeyResponse& r)
{
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagKeyResponse);
    Raw(msg, {0xDF, 0x6F, 0x82, 0x02, 0x17});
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
    Raw(msg, {0xDF, 0x6F, 0x29});
    Item(msg, kTagKcv, r.kcv);
    Number(msg, kTagOneByte, r.oneByte, 1);
    return Gmp3_FinishMessage(msg, kTagCloseRequest);
}

std::size_t Gmp3_BuildCloseResponse(std::span<uint8_t> out, const CloseResponse& r)
{
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagCloseResponse);
    Raw(msg, {0xDF, 0x6F, 0x11});
    Number(msg, kTagErrorCode, r.errorCode, 2);
    Number(msg, kTagCloseValue, r.closeValue, 2);
    Number(msg, kTagOneByte, r.oneByte, 1);
    return Gmp3_FinishMessage(msg, kTagCloseResponse);
}

std::size_t Gmp3_BuildEchoRequest(std::span<uint8_t> out, const EchoRequest& r)
{
    // The record holds clock values here; the time item carries HHMM.
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagEchoRequest, DateToYymmdd(static_cast<time_t>(r.head.date), 0),
          TimeToHhmmss(static_cast<time_t>(r.head.time), 0));
    Raw(msg, {0xDF, 0x6F, 0x50});
    Item(msg, kTagVersionText, r.versionText);
    Item(msg, kTagKcv, r.kcv);
    Item(msg, kTagEchoField, r.echoField);
    return Gmp3_FinishMessage(msg, kTagEchoRequest);
}

std::size_t Gmp3_BuildEchoResponse(std::span<uint8_t> out, const EchoResponse& r)
{
    Gmp3Writer msg(out);
    Start(msg, r.head, kTagEchoResponse);
    Raw(msg, {0xDF, 0x6F, 0x4C});
    Number(msg, kTagErrorCode, r.errorCode, 2);
    Item(msg, kTagVersionText, r.versionText);
    Item(msg, kTagKcv, r.kcv);
    Item(msg, kTagEchoField, r.echoField);
    return Gmp3_FinishMessage(msg, kTagEchoResponse);
}

}  // namespace kv
