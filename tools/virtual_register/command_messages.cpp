// Command messages read item by item within their lengths, and the register's answers built.
#include "command_messages.h"

#include <algorithm>
#include <cstring>

#include "bcd.h"
#include "checksum.h"
#include "datetime.h"
#include "gmp3_tags.h"
#include "message_writer.h"
#include "register_journal.h"

namespace kv {
namespace {

// The group tag follows the two LEN bytes and the terminal bytes at 2 to 13.
constexpr std::size_t kGroupTagOffset = 14;
// The group length starts right after the three-byte group tag.
constexpr std::size_t kGroupLengthOffset = 17;

// A bounded reader over the message bytes.
struct Cursor {
    std::span<const uint8_t> bytes;
    std::size_t pos = 0;
    // One past the last byte the cursor may read; it can lie before the span's end, so the XOR
    // byte is kept out.
    std::size_t end = 0;

    // The pos <= end test keeps end - pos from wrapping once pos has moved past end.
    bool Has(std::size_t n) const { return pos <= end && n <= end - pos; }
    // Reads n bytes big-endian with no bounds check of its own, so callers test Has(n) first.
    uint32_t Take(std::size_t n)
    {
        uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = v << 8 | bytes[pos++];
        return v;
    }
    // Item length: up to 0x80 the byte itself, 0x81 one byte, 0x82 two bytes.
    bool Length(std::size_t& n)
    {
        if (!Has(1))
            return false;
        const uint8_t first = bytes[pos++];
        // 0x80 counts as a plain length of 128; a first byte above 0x82, or a 0x81 or 0x82 whose
        // bytes are missing, fails.
        if (first <= 0x80) {
            n = first;
            return true;
        }
        if (first == 0x81 && Has(1)) {
            n = Take(1);
            return true;
        }
        if (first == 0x82 && Has(2)) {
            n = Take(2);
            return true;
        }
        return false;
    }
};

std::string ReadHeader(Cursor& c, std::size_t subEnd, CommandMessage& out)
{
    while (c.pos < subEnd) {
        if (!c.Has(3))
            return "header item cut short";
        const uint32_t tag = c.Take(3);
        std::size_t n = 0;
        // The value must end within the sub-group, not just within the message; pos can already
        // lie past subEnd when the tag or length bytes crossed it.
        if (!c.Length(n) || c.pos > subEnd || n > subEnd - c.pos)
            return "header item " + TagText(tag) + " runs past its sub-group";
        const uint8_t* value = &c.bytes[c.pos];
        // Only the terminal item is 12 bytes; the packet order, date and time items are 3 BCD
        // bytes each, and a repeated item overwrites the earlier one.
        const std::size_t expected = tag == kTagTerminalNumber ? 12 : 3;
        if (n != expected)
            return "header item " + TagText(tag) + " has " + std::to_string(n) + " bytes";
        switch (tag) {
        case kTagTerminalNumber:
            out.headerTerminal.assign(reinterpret_cast<const char*>(value), n);
            break;
        case kTagPacketOrder:
            out.pon = static_cast<int64_t>(BcdToInt(value, 3));
            break;
        case kTagDate:
            out.date = static_cast<uint32_t>(BcdToInt(value, 3));
            break;
        case kTagTime:
            out.time = static_cast<uint32_t>(BcdToInt(value, 3));
            break;
        default:
            // Any other tag ends the parse with an error instead of being skipped.
            return "unknown header item " + TagText(tag);
        }
        c.pos += n;
    }
    return {};
}

std::string ReadItems(Cursor& c, std::size_t subEnd, uint32_t subGroup, CommandMessage& out)
{
    while (c.pos < subEnd) {
        if (!c.Has(3))
            return "item cut short";
        const uint32_t tag = c.Take(3);
        std::size_t n = 0;
        if (!c.Length(n) || c.pos > subEnd || n > subEnd - c.pos)
            return "item " + TagText(tag) + " runs past its sub-group";
        const uint8_t* value = &c.bytes[c.pos];
        // Only the first item whose upper two tag bytes match kDataItemBase is taken; a second
        // one, or an item in the wrong sub-group, falls to the error branch.
        if (subGroup == kSubGroupData && (tag & 0xFFFF00) == kDataItemBase && !out.hasData) {
            out.hasData = true;
            out.dataTag = tag;
            out.ciphertext.assign(value, value + n);
        } else if (subGroup == kSubGroupAuth && tag == kTagHmac && n == 32 && !out.hmac) {
            std::array<uint8_t, 32> mac{};
            std::memcpy(mac.data(), value, 32);
            out.hmac = mac;
        } else {
            return "unexpected item " + TagText(tag);
        }
        c.pos += n;
    }
    return {};
}

void PutLength(std::vector<uint8_t>& out, std::size_t n)
{
    // Mirrors Cursor::Length: 128 still fits in one byte, 129 becomes 81 81, and 300 becomes 82 01
    // 2C.
    if (n <= 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n <= 0xFF) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
}

// Writes the lowest bytes of tag, most significant first.
void PutTag(std::vector<uint8_t>& out, uint32_t tag, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(tag >> (8 * i)));
}

void PutItem(std::vector<uint8_t>& out, uint32_t tag, std::span<const uint8_t> value)
{
    PutTag(out, tag, 3);
    PutLength(out, value.size());
    out.insert(out.end(), value.begin(), value.end());
}

void PutBcdItem(std::vector<uint8_t>& out, uint32_t tag, uint64_t value)
{
    const BcdBytes digits = IntToBcd(value, 3);
    PutItem(out, tag, std::span<const uint8_t>(digits.data(), digits.size()));
}

// Must agree with PutLength, because BuildCommandAnswer sizes the data sub-group with it before
// writing anything.
std::size_t LengthFieldSize(std::size_t n)
{
    return n <= 0x80 ? 1 : n <= 0xFF ? 2 : 3;
}

}  // namespace

std::string ParseCommandMessage(std::span<const uint8_t> message, CommandMessage& out)
{
    // Cleared first, so no field from an earlier parse survives into this result.
    out = CommandMessage{};
    const std::size_t len = Gmp3_MessageLen(message);
    // LEN counts the bytes between itself and the XOR byte, so a whole message is len + 3 bytes
    // long.
    if (message.size() < kGroupLengthOffset + 1 || len + 3 != message.size())
        return "message too short";
    out.terminal.assign(reinterpret_cast<const char*>(&message[2]), kTerminalNumberLength);
    out.groupTag = GroupTagOf(message);

    // Reading stops at 2 + len, just before the XOR byte.
    Cursor c{message, kGroupLengthOffset, 2 + len};
    std::size_t groupLength = 0;
    // The group tag decides the length form, and a prefixed form must carry its 0x81 or 0x82 byte.
    switch (GroupLengthFormOf(out.groupTag)) {
    case GroupLengthForm::OneByte:
        if (!c.Has(1))
            return "group length form";
        groupLength = c.Take(1);
        break;
    case GroupLengthForm::Prefix81:
        if (!c.Has(2) || c.Take(1) != 0x81)
            return "group length form";
        groupLength = c.Take(1);
        break;
    case GroupLengthForm::Prefix82:
        if (!c.Has(3) || c.Take(1) != 0x82)
            return "group length form";
        groupLength = c.Take(2);
        break;
    }
    // The group length must cover exactly the rest of the message up to the XOR byte.
    if (groupLength != c.end - c.pos)
        return "group length " + std::to_string(groupLength) + " for " + std::to_string(c.end - c.pos) +
               " bytes of content";

    bool header = false;
    while (c.pos < c.end) {
        if (!c.Has(2))
            return "sub-group cut short";
        const uint32_t subGroup = c.Take(2);
        std::size_t n = 0;
        if (!c.Length(n) || !c.Has(n))
            return "sub-group " + std::to_string(subGroup) + " runs past the message";
        const std::size_t subEnd = c.pos + n;
        std::string problem;
        // Only the first header sub-group is read, and a second one is unexpected; data and auth
        // sub-groups may repeat, but in total they may hold at most one data item and one HMAC.
        if (subGroup == kSubGroupHeader && !header) {
            header = true;
            problem = ReadHeader(c, subEnd, out);
        } else if (subGroup == kSubGroupData || subGroup == kSubGroupAuth) {
            problem = ReadItems(c, subEnd, subGroup, out);
        } else {
            problem = "unexpected sub-group";
        }
        if (!problem.empty())
            return problem;
    }
    // pon stays -1 unless the header held a packet order item.
    if (!header || out.pon < 0)
        return "no header with a packet order number";
    return {};
}

std::vector<uint8_t> BuildCommandAnswer(const CommandAnswerInput& in)
{
    std::vector<uint8_t> content;
    uint8_t terminal[kTerminalNumberLength] = {};
    // The terminal is cut or zero-padded to kTerminalNumberLength bytes; the same bytes fill both
    // the header item and the message's terminal field.
    std::memcpy(terminal, in.terminal.data(), std::min(in.terminal.size(), kTerminalNumberLength));

    // The header sub-group's length is fixed to what the four items below take: 3 + 1 + 12 for the
    // terminal and 3 + 1 + 3 for each of the three BCD items, 37 bytes in all.
    content.push_back(0xDF);
    content.push_back(0x02);
    content.push_back(0x25);
    PutItem(content, kTagTerminalNumber, terminal);
    PutBcdItem(content, kTagPacketOrder, in.pon);
    PutBcdItem(content, kTagDate, static_cast<uint64_t>(DateToYymmdd(in.now, 0)));
    PutBcdItem(content, kTagTime, static_cast<uint64_t>(TimeToHhmmss(in.now, 1)));

    // A missing response code defaults to "00"; a single character keeps the second '0'.
    uint8_t code[2] = {'0', '0'};
    std::memcpy(code, in.responseCode.data(), std::min<std::size_t>(in.responseCode.size(), 2));
    const bool withData = in.dataTag != 0;
    // The length is summed before writing, since PutLength needs it up front: 3 tag bytes, 1
    // length byte and 2 code bytes for the response code, then each further item counted the same
    // way.
    std::size_t dataGroup = 3 + 1 + 2;
    if (withData) {
        dataGroup += 3 + LengthFieldSize(in.ciphertext.size()) + in.ciphertext.size();
        for (const auto& [tag, cipher] : in.secondary)
            dataGroup += 3 + LengthFieldSize(cipher.size()) + cipher.size();
    }
    PutTag(content, kSubGroupData, 2);
    PutLength(content, dataGroup);
    PutItem(content, kTagResponseCode, code);
    if (withData) {
        PutItem(content, in.dataTag, in.ciphertext);
        for (const auto& [tag, cipher] : in.secondary)
            PutItem(content, tag, cipher);
        // The auth sub-group is written only with both a data item and an HMAC; its 36 bytes are
        // the one 32-byte item with its tag and length.
        if (in.hmac) {
            PutTag(content, kSubGroupAuth, 2);
            PutLength(content, 3 + 1 + 32);
            PutItem(content, kTagHmac, std::span<const uint8_t>(in.hmac, 32));
        }
    }

    std::vector<uint8_t> group;
    PutTag(group, in.groupTag, 3);
    GroupLengthForm form = GroupLengthFormOf(in.groupTag);
    // Content above 0xFF cannot be stated in the one-byte or 0x81 form, so the two-byte form takes
    // the place of the tag's own form.
    if (content.size() > 0xFF)
        form = GroupLengthForm::Prefix82;
    switch (form) {
    case GroupLengthForm::OneByte:
        group.push_back(static_cast<uint8_t>(content.size()));
        break;
    case GroupLengthForm::Prefix81:
        group.push_back(0x81);
        group.push_back(static_cast<uint8_t>(content.size()));
        break;
    case GroupLengthForm::Prefix82:
        group.push_back(0x82);
        group.push_back(static_cast<uint8_t>(content.size() >> 8));
        group.push_back(static_cast<uint8_t>(content.size()));
        break;
    }

    // LEN covers the terminal, the group tag and length, and the content, but neither the LEN
    // bytes nor the XOR byte.
    const std::size_t len = kTerminalNumberLength + group.size() + content.size();
    if (len + 3 > kGmp3BufferSize)
        return {};
    std::vector<uint8_t> message;
    message.reserve(len + 3);
    message.push_back(static_cast<uint8_t>(len >> 8));
    message.push_back(static_cast<uint8_t>(len));
    message.insert(message.end(), terminal, terminal + kTerminalNumberLength);
    message.insert(message.end(), group.begin(), group.end());
    message.insert(message.end(), content.begin(), content.end());
    // The XOR byte is taken over the len bytes that follow LEN.
    message.push_back(XorBytes(&message[2], len));
    return message;
}

uint32_t GroupTagOf(std::span<const uint8_t> message)
{
    if (message.size() < kGroupTagOffset + 3)
        return 0;
    return static_cast<uint32_t>(message[kGroupTagOffset]) << 16 |
           static_cast<uint32_t>(message[kGroupTagOffset + 1]) << 8 | message[kGroupTagOffset + 2];
}

int64_t FindPacketOrderNumber(std::span<const uint8_t> message)
{
    static const uint8_t kItem[] = {0xDF, 0x82, 0x08};
    // The scan is bounded by both the span and LEN; it looks for the raw tag bytes anywhere from
    // the group tag on and takes the first match.
    const std::size_t end = std::min(message.size(), 2 + Gmp3_MessageLen(message));
    for (std::size_t i = kGroupTagOffset; i + 7 <= end; ++i)
        if (std::memcmp(&message[i], kItem, sizeof kItem) == 0)
            return static_cast<int64_t>(BcdToInt(&message[i + 4], 3));
    return -1;
}

bool ReplacePacketOrderNumber(std::vector<uint8_t>& message, uint32_t pon)
{
    static const uint8_t kItem[] = {0xDF, 0x82, 0x08, 0x03};
    const std::size_t len = Gmp3_MessageLen(message);
    // The message must be whole, because the XOR byte's position comes from LEN.
    if (message.size() != len + 3)
        return false;
    for (std::size_t i = kGroupTagOffset; i + 7 <= 2 + len; ++i) {
        if (std::memcmp(&message[i], kItem, sizeof kItem) == 0) {
            IntToBcdInto(pon, 3, &message[i + 4]);
            // The new digits change the XOR byte, so it is recomputed in place.
            message[2 + len] = XorBytes(&message[2], len);
            return true;
        }
    }
    return false;
}

}  // namespace kv
