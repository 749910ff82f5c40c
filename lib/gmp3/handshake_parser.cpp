// The parser of received handshake messages. Every read is bounded by the
// message's content (offset 2 to 2 + LEN, which must lie within the received
// bytes), and every copied item by its record field: a message that breaks
// either bound is refused, never read or written past.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "bcd.h"
#include "gmp3_tags.h"
#include "handshake.h"
#include "message_writer.h"

namespace kv {
namespace {

constexpr std::size_t kTerminalOffset = 2;
constexpr std::size_t kGroupTagOffset = 14;
constexpr std::size_t kGroupLengthOffset = 17;

// Openers are compared as three exact bytes (tag and first length byte) and
// skipped by their fixed size; their length is never used.
struct Opener {
    uint8_t bytes[3];
    uint8_t skip;
};

struct KindRule {
    uint32_t groupTag;
    Opener openers[4];
    int openerCount;
};

constexpr KindRule kKinds[] = {
    {kTagInitRequest, {{{0xDF, 0x02, 0x15}, 3}, {{0xDF, 0x41, 0x58}, 3}, {{0xDF, 0x6E, 0x24}, 3}, {{0xDF, 0x6E, 0x48}, 3}}, 4},
    {kTagInitResponse, {{{0xDF, 0x02, 0x15}, 3}, {{0xDF, 0x41, 0x58}, 3}, {{0xDF, 0x6E, 0x0D}, 4}}, 3},
    {kTagKeyRequest, {{{0xDF, 0x02, 0x15}, 3}, {{0xDF, 0x41, 0x81}, 4}, {{0xDF, 0x6E, 0x82}, 5}}, 3},
    {kTagKeyResponse, {{{0xDF, 0x02, 0x15}, 3}, {{0xDF, 0x6F, 0x82}, 5}}, 2},
    {kTagCloseRequest, {{{0xDF, 0x02, 0x15}, 3}, {{0xDF, 0x6F, 0x29}, 3}, {{0xDF, 0x41, 0x81}, 4}}, 3},
    {kTagCloseResponse, {{{0xDF, 0x02, 0x15}, 3}, {{0xDF, 0x6F, 0x11}, 3}}, 2},
    {kTagEchoRequest, {{{0xDF, 0x02, 0x15}, 3}, {{0xDF, 0x6F, 0x50}, 3}}, 2},
    {kTagEchoResponse, {{{0xDF, 0x02, 0x15}, 3}, {{0xDF, 0x6F, 0x4C}, 3}}, 2},
};

// The kind is the index of the rule and of the record's alternative.
static_assert(std::is_same_v<std::variant_alternative_t<kKindInitResponse, HandshakeRecord>, InitResponse>);
static_assert(std::is_same_v<std::variant_alternative_t<kKindCloseRequest, HandshakeRecord>, CloseRequest>);
static_assert(std::is_same_v<std::variant_alternative_t<kKindEchoResponse, HandshakeRecord>, EchoResponse>);
static_assert(kKinds[kKindInitResponse].groupTag == kTagInitResponse &&
              kKinds[kKindCloseRequest].groupTag == kTagCloseRequest &&
              kKinds[kKindEchoResponse].groupTag == kTagEchoResponse);

// How an item's value is found, relative to its first tag byte.
enum class ItemForm {
    Header,          // BCD at 4-6 whatever the length byte says; 7 bytes
    Bcd2,            // BCD at 4-5; 6 bytes
    Bcd2SecondByte,  // BCD of the byte at 5; 6 bytes
    Bcd1,            // BCD at 4; 5 bytes
    ShortBytes,      // length byte at 3, value from 4
    LongBytes,       // 0x82 at 3 (not checked), big-endian length at 4-5, value from 6
    BcdLongBytes,    // as LongBytes with each length byte read as BCD (12 00 and 0C 00 are 3072)
    BcdShortBytes,   // length byte at 3 read as BCD, value from 4
};

struct ItemRule {
    uint32_t tag;
    ItemForm form;
};

constexpr ItemRule kItems[] = {
    {kTagPacketOrder, ItemForm::Header},       {kTagDate, ItemForm::Header},
    {kTagTime, ItemForm::Header},              {kTagErrorCode, ItemForm::Bcd2},
    {kTagCloseValue, ItemForm::Bcd2SecondByte}, {kTagOneByte, ItemForm::Bcd1},
    {kTagHostBrand, ItemForm::ShortBytes},     {kTagHostClientName, ItemForm::ShortBytes},
    {kTagHostField3, ItemForm::ShortBytes},    {kTagDeviceField1, ItemForm::ShortBytes},
    {kTagDeviceField2, ItemForm::ShortBytes},  {kTagDeviceField3, ItemForm::ShortBytes},
    {kTagHostNonce, ItemForm::ShortBytes},     {kTagDeviceNonce, ItemForm::ShortBytes},
    {kTagVersionText, ItemForm::ShortBytes},   {kTagKcv, ItemForm::ShortBytes},
    {kTagEchoField, ItemForm::ShortBytes},     {kTagInitField, ItemForm::ShortBytes},
    {kTagDhPublic, ItemForm::LongBytes},       {kTagSignature, ItemForm::LongBytes},
    {kTagInitValueA, ItemForm::LongBytes},     {kTagCertificate, ItemForm::BcdLongBytes},
    {kTagInitValueB, ItemForm::BcdShortBytes},
};

template <std::size_t N>
std::span<uint8_t> Field(uint8_t (&field)[N])
{
    return field;
}

template <std::size_t N>
std::span<uint8_t> Field(char (&field)[N])
{
    return {reinterpret_cast<uint8_t*>(field), N};
}

// The field of the record that takes a byte item; empty when the kind does not
// accept the item. The records hold exactly the items their kind accepts.
template <class R>
std::span<uint8_t> BytesField(R& r, uint32_t tag)
{
    switch (tag) {
    case kTagHostBrand: if constexpr (requires { r.brand; }) return Field(r.brand); break;
    case kTagHostClientName: if constexpr (requires { r.clientName; }) return Field(r.clientName); break;
    case kTagHostField3: if constexpr (requires { r.hostField3; }) return Field(r.hostField3); break;
    case kTagDeviceField1: if constexpr (requires { r.deviceField1; }) return Field(r.deviceField1); break;
    case kTagDeviceField2: if constexpr (requires { r.deviceField2; }) return Field(r.deviceField2); break;
    case kTagDeviceField3: if constexpr (requires { r.deviceField3; }) return Field(r.deviceField3); break;
    case kTagHostNonce: if constexpr (requires { r.hostNonce; }) return Field(r.hostNonce); break;
    case kTagDeviceNonce: if constexpr (requires { r.deviceNonce; }) return Field(r.deviceNonce); break;
    case kTagVersionText: if constexpr (requires { r.versionText; }) return Field(r.versionText); break;
    case kTagKcv: if constexpr (requires { r.kcv; }) return Field(r.kcv); break;
    case kTagEchoField: if constexpr (requires { r.echoField; }) return Field(r.echoField); break;
    case kTagInitField: if constexpr (requires { r.initField; }) return Field(r.initField); break;
    case kTagCertificate: if constexpr (requires { r.certificate; }) return Field(r.certificate); break;
    case kTagInitValueA: if constexpr (requires { r.initValueA; }) return Field(r.initValueA); break;
    case kTagInitValueB: if constexpr (requires { r.initValueB; }) return Field(r.initValueB); break;
    case kTagSignature: if constexpr (requires { r.signature; }) return Field(r.signature); break;
    case kTagDhPublic:
        if constexpr (requires { r.hostPublic; })
            return Field(r.hostPublic);
        else if constexpr (requires { r.devicePublic; })
            return Field(r.devicePublic);
        break;
    default: break;
    }
    return {};
}

template <class R>
int32_t* NumberField(R& r, uint32_t tag)
{
    switch (tag) {
    case kTagErrorCode: if constexpr (requires { r.errorCode; }) return &r.errorCode; break;
    case kTagCloseValue: if constexpr (requires { r.closeValue; }) return &r.closeValue; break;
    case kTagOneByte: if constexpr (requires { r.oneByte; }) return &r.oneByte; break;
    default: break;
    }
    return nullptr;
}

// The bytes of one message content with a read position.
struct Cursor {
    const uint8_t* bytes;
    std::size_t end;  // 2 + LEN
    std::size_t pos;

    bool Has(std::size_t n) const { return pos <= end && n <= end - pos; }
    const uint8_t* At(std::size_t offset) const { return bytes + pos + offset; }
};

// Reads the item at the cursor into the record and skips it; false for an
// item the kind does not accept, that runs past the content, or that is
// longer than its field.
template <class R>
bool ReadItem(R& r, const ItemRule& rule, Cursor& c)
{
    uint64_t number = 0;
    std::size_t skip = 0;
    switch (rule.form) {
    case ItemForm::Header:
        if (!c.Has(7))
            return false;
        number = BcdToInt(c.At(4), 3);
        if (rule.tag == kTagPacketOrder)
            r.head.packetOrderNumber = static_cast<int32_t>(number);
        else if (rule.tag == kTagDate)
            r.head.date = static_cast<int64_t>(number);
        else
            r.head.time = static_cast<int64_t>(number);
        c.pos += 7;
        return true;
    case ItemForm::Bcd2:
    case ItemForm::Bcd2SecondByte:
    case ItemForm::Bcd1: {
        int32_t* field = NumberField(r, rule.tag);
        skip = rule.form == ItemForm::Bcd1 ? 5 : 6;
        if (!field || !c.Has(skip))
            return false;
        *field = static_cast<int32_t>(rule.form == ItemForm::Bcd2           ? BcdToInt(c.At(4), 2)
                                      : rule.form == ItemForm::Bcd2SecondByte ? BcdToInt(c.At(5), 1)
                                                                             : BcdToInt(c.At(4), 1));
        c.pos += skip;
        return true;
    }
    case ItemForm::ShortBytes:
    case ItemForm::BcdShortBytes:
    case ItemForm::LongBytes:
    case ItemForm::BcdLongBytes: {
        const std::span<uint8_t> field = BytesField(r, rule.tag);
        const bool isLong = rule.form == ItemForm::LongBytes || rule.form == ItemForm::BcdLongBytes;
        const std::size_t valueOffset = isLong ? 6 : 4;
        if (field.empty() || !c.Has(valueOffset))
            return false;
        std::size_t n = 0;
        switch (rule.form) {
        case ItemForm::ShortBytes: n = *c.At(3); break;
        case ItemForm::BcdShortBytes: n = BcdToInt(c.At(3), 1); break;
        case ItemForm::LongBytes: n = static_cast<std::size_t>(*c.At(4)) << 8 | *c.At(5); break;
        default: n = BcdToInt(c.At(4), 1) * 256 + BcdToInt(c.At(5), 1); break;
        }
        if (n > field.size() || !c.Has(valueOffset + n))
            return false;
        std::memcpy(field.data(), c.At(valueOffset), n);
        c.pos += valueOffset + n;
        return true;
    }
    }
    return false;
}

template <class R>
bool ReadContent(R& r, const KindRule& kind, Cursor& c, std::size_t len)
{
    // The loop bound is LEN itself (not 2 + LEN); what remains after it is too
    // short for any item.
    while (c.pos < len) {
        if (!c.Has(3))
            return false;
        const Opener* opener = std::find_if(kind.openers, kind.openers + kind.openerCount,
                                            [&](const Opener& o) { return std::memcmp(o.bytes, c.At(0), 3) == 0; });
        if (opener != kind.openers + kind.openerCount) {
            if (!c.Has(opener->skip))
                return false;
            c.pos += opener->skip;
            continue;
        }
        const uint32_t tag = static_cast<uint32_t>(*c.At(0)) << 16 | static_cast<uint32_t>(*c.At(1)) << 8 | *c.At(2);
        const ItemRule* rule = std::find_if(std::begin(kItems), std::end(kItems),
                                            [&](const ItemRule& i) { return i.tag == tag; });
        if (rule == std::end(kItems) || !ReadItem(r, *rule, c))
            return false;
    }
    return true;
}

// A zero-filled record of the kind's alternative.
template <std::size_t... I>
HandshakeRecord EmptyRecord(std::size_t kind, std::index_sequence<I...>)
{
    HandshakeRecord record;
    ((kind == I ? (void)record.emplace<I>() : void()), ...);
    return record;
}

}  // namespace

int Gmp3_ParseMessage(std::span<const uint8_t> message, HandshakeRecord& record, int& kind)
{
    if (message.size() <= kGroupLengthOffset)
        return kGmp3Failed;
    const std::size_t len = Gmp3_MessageLen(message);
    const std::size_t end = kTerminalOffset + len;
    const uint8_t lengthForm = message[kGroupLengthOffset];
    const std::size_t firstItem = lengthForm == 0x81 ? 19 : lengthForm == 0x82 ? 20 : 18;
    if (end > message.size() || end < firstItem)
        return kGmp3Failed;

    const uint32_t groupTag = static_cast<uint32_t>(message[kGroupTagOffset]) << 16 |
                              static_cast<uint32_t>(message[kGroupTagOffset + 1]) << 8 | message[kGroupTagOffset + 2];
    const auto* rule = std::find_if(std::begin(kKinds), std::end(kKinds),
                                    [&](const KindRule& k) { return k.groupTag == groupTag; });
    if (rule == std::end(kKinds))
        return kGmp3Failed;
    const auto parsedKind = static_cast<std::size_t>(rule - std::begin(kKinds));

    HandshakeRecord parsed =
        EmptyRecord(parsedKind, std::make_index_sequence<std::variant_size_v<HandshakeRecord>>());
    Cursor cursor{message.data(), end, firstItem};
    const bool ok = std::visit(
        [&](auto& r) {
            std::memcpy(r.head.terminal, &message[kTerminalOffset], sizeof r.head.terminal);
            return ReadContent(r, *rule, cursor, len);
        },
        parsed);
    if (!ok)
        return kGmp3Failed;
    record = std::move(parsed);
    kind = static_cast<int>(parsedKind);
    return kGmp3Ok;
}

}  // namespace kv
