// GMP-3 messages written into the caller's buffer, every write bounded by it.
#include "message_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bcd.h"
#include "checksum.h"
#include "gmp3_tags.h"

namespace kv {
namespace {

// Offset of the group length field: 2 LEN bytes, 12 terminal-number bytes, then 3 group-tag bytes.
constexpr std::size_t kGroupLengthOffset = 17;

bool Reserve(Gmp3Writer& msg, std::size_t n)
{
    // Once failed, every later write is refused. n is compared with the remaining space, not with
    // position + n, so the sum cannot overflow. With a 4096-byte buffer, position 4090 and n 7, 7
    // > 6 fails.
    if (msg.failed || msg.position > msg.buffer.size() || n > msg.buffer.size() - msg.position) {
        msg.failed = true;
        return false;
    }
    return true;
}

void PutByte(Gmp3Writer& msg, uint8_t b)
{
    // Does no bounds check, so callers must Reserve first.
    msg.buffer[msg.position++] = b;
}

}  // namespace

GroupLengthForm GroupLengthFormOf(uint32_t groupTag)
{
    // The groups listed take a fixed 81 or 82 prefixed length field. All others take a single
    // byte, whatever their content size.
    switch (groupTag) {
    case kTagInitRequest:
    case kTagCloseRequest:
        return GroupLengthForm::Prefix81;
    case kTagKeyRequest:
    case kCommandGroupBase | 0x08:
    case kCommandGroupBase | 0x28:
    case kTagInitResponse:
    case kTagKeyResponse:
        return GroupLengthForm::Prefix82;
    default:
        return GroupLengthForm::OneByte;
    }
}

Gmp3Writer::Gmp3Writer(std::span<uint8_t> out) : buffer(out)
{
    // Zeroing the whole buffer makes skipped and placeholder bytes read as 0. Anything under 21
    // bytes cannot hold LEN, terminal number, tag and a one-byte length, so it starts failed.
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    failed = buffer.size() < kGroupLengthOffset + 4;
}

int Gmp3_AppendLength(Gmp3Writer& msg, std::size_t length)
{
    // 100 gives 64, 200 gives 81 C8, 300 gives 82 01 2C, and anything over 65535 fails.
    if (length <= 128) {
        if (!Reserve(msg, 1))
            return kGmp3Failed;
        PutByte(msg, static_cast<uint8_t>(length));
    } else if (length <= 255) {
        if (!Reserve(msg, 2))
            return kGmp3Failed;
        PutByte(msg, 0x81);
        PutByte(msg, static_cast<uint8_t>(length));
    } else if (length <= 0xFFFF) {
        if (!Reserve(msg, 3))
            return kGmp3Failed;
        PutByte(msg, 0x82);
        PutByte(msg, static_cast<uint8_t>(length >> 8));
        PutByte(msg, static_cast<uint8_t>(length));
    } else {
        msg.failed = true;
        return kGmp3Failed;
    }
    return kGmp3Ok;
}

int Gmp3_AppendItem(Gmp3Writer& msg, uint32_t tag, std::size_t length, const uint8_t* bytes)
{
    // The tag goes out as three big-endian bytes, so 0x123456 becomes 12 34 56, followed by its
    // length field.
    if (tag != 0) {
        if (!Reserve(msg, 3))
            return kGmp3Failed;
        PutByte(msg, static_cast<uint8_t>(tag >> 16));
        PutByte(msg, static_cast<uint8_t>(tag >> 8));
        PutByte(msg, static_cast<uint8_t>(tag));
        if (Gmp3_AppendLength(msg, length) != kGmp3Ok)
            return kGmp3Failed;
    }
    if (!Reserve(msg, length))
        return kGmp3Failed;
    // A null bytes pointer still advances position, leaving the constructor's zeros as the value.
    if (length > 0) {
        if (bytes)
            std::memcpy(&msg.buffer[msg.position], bytes, length);
        msg.position += length;
    }
    return kGmp3Ok;
}

int Gmp3_AppendBcdItem(Gmp3Writer& msg, uint32_t tag, uint64_t value, int n)
{
    const BcdBytes digits = IntToBcd(value, n);
    if (digits.size() == kGmp3Ok) {
        msg.failed = true;
        return kGmp3Failed;
    }
    return Gmp3_AppendItem(msg, tag, digits.size(), digits.data());
}

void Gmp3_BeginGroup(Gmp3Writer& msg, uint32_t groupTag)
{
    // The group tag is appended raw through tag 0, so no length field follows it here.
    const uint8_t tag[3] = {static_cast<uint8_t>(groupTag >> 16), static_cast<uint8_t>(groupTag >> 8),
                            static_cast<uint8_t>(groupTag)};
    Gmp3_AppendItem(msg, 0, sizeof tag, tag);
    static const uint8_t placeholder[3] = {};
    switch (GroupLengthFormOf(groupTag)) {
    case GroupLengthForm::Prefix81:
        Gmp3_AppendItem(msg, 0, 2, placeholder);
        // The placeholder reserves the length field. The prefix byte is set now and the length
        // bytes are filled by Gmp3_EndGroup. The write uses fixed offset 17, so this holds only
        // when the group starts right after the terminal number.
        msg.buffer[kGroupLengthOffset] = 0x81;
        break;
    case GroupLengthForm::Prefix82:
        Gmp3_AppendItem(msg, 0, 3, placeholder);
        msg.buffer[kGroupLengthOffset] = 0x82;
        break;
    case GroupLengthForm::OneByte:
        Gmp3_AppendItem(msg, 0, 1, placeholder);
        break;
    }
    // Content length is measured from here. A Prefix82 group puts its tag at 14-16, 82 at 17 and
    // its length at 18-19, so contentStart is 20.
    msg.contentStart = msg.position;
}

void Gmp3_EndGroup(Gmp3Writer& msg, std::size_t endPosition, uint32_t groupTag)
{
    if (msg.failed || endPosition < msg.contentStart) {
        msg.failed = true;
        return;
    }
    // With contentStart 20 and endPosition 320, content is 300. A Prefix82 field takes it as 01
    // 2C; a Prefix81 field fails.
    const std::size_t content = endPosition - msg.contentStart;
    switch (GroupLengthFormOf(groupTag)) {
    case GroupLengthForm::Prefix81:
        if (content > 0xFF)
            msg.failed = true;
        else
            msg.buffer[kGroupLengthOffset + 1] = static_cast<uint8_t>(content);
        break;
    case GroupLengthForm::Prefix82:
        if (content > 0xFFFF) {
            msg.failed = true;
        } else {
            msg.buffer[kGroupLengthOffset + 1] = static_cast<uint8_t>(content >> 8);
            msg.buffer[kGroupLengthOffset + 2] = static_cast<uint8_t>(content);
        }
        break;
    case GroupLengthForm::OneByte:
        // 128-255 stay a single byte without 0x81: that is the wire format.
        if (content > 0xFF)
            msg.failed = true;
        else
            msg.buffer[kGroupLengthOffset] = static_cast<uint8_t>(content);
        break;
    }
}

std::array<uint8_t, kTerminalNumberLength> TerminalNumberBytes(std::string_view terminal)
{
    std::array<uint8_t, kTerminalNumberLength> number{};
    // Longer text is cut to 12 characters; shorter text leaves trailing zero bytes.
    std::copy_n(terminal.begin(), std::min(terminal.size(), number.size()), number.begin());
    return number;
}

void Gmp3_StartMessage(Gmp3Writer& msg, std::string_view terminal, uint32_t groupTag)
{
    const auto number = TerminalNumberBytes(terminal);
    // Position is reset to 2, leaving the LEN bytes at 0-1 for Gmp3_FinishMessage.
    msg.position = 2;
    Gmp3_AppendItem(msg, 0, number.size(), number.data());
    Gmp3_BeginGroup(msg, groupTag);
}

std::size_t Gmp3_FinishMessage(Gmp3Writer& msg, uint32_t groupTag)
{
    // The group is closed at the current end, so everything appended since Gmp3_StartMessage
    // counts as its content.
    Gmp3_EndGroup(msg, msg.position, groupTag);
    // One byte must remain for the XOR check byte.
    if (!Reserve(msg, 1))
        return 0;
    const std::size_t len = msg.position - 2;
    if (len > 0xFFFF) {
        msg.failed = true;
        return 0;
    }
    msg.buffer[0] = static_cast<uint8_t>(len >> 8);
    msg.buffer[1] = static_cast<uint8_t>(len);
    // For position 40, LEN 38 is written as 00 26, the XOR of bytes 2-39 goes at 40, and 41 is
    // returned.
    msg.buffer[msg.position] = XorBytes(&msg.buffer[2], len);
    return msg.position + 1;
}

int Gmp3_ReadBytes(uint8_t* destination, std::span<const uint8_t> message, std::size_t& pos, int n)
{
    if (n <= 0)
        return kGmp3Ok;
    // n is compared with the remaining length, so pos + n cannot overflow, and on failure pos is
    // left unchanged.
    if (pos > message.size() || static_cast<std::size_t>(n) > message.size() - pos)
        return kGmp3Failed;
    std::memcpy(destination, &message[pos], static_cast<std::size_t>(n));
    pos += static_cast<std::size_t>(n);
    return kGmp3Ok;
}

std::size_t Gmp3_MessageLen(std::span<const uint8_t> message)
{
    if (message.size() < 2)
        return 0;
    // Only the two header bytes are read; the result is not checked against the span size.
    return static_cast<std::size_t>(message[0]) << 8 | message[1];
}

}  // namespace kv
