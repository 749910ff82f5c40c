// Writer of GMP-3 messages: length, terminal number, one group, XOR byte.
//
//   0      2 LEN (big-endian): bytes from offset 2 up to the XOR byte
//   2     12 terminal number
//   14     3 group tag
//   17  1..3 group length field (form fixed by the group tag)
//   ..       group content: sub-groups and items
//   2+LEN  1 XOR of bytes 2 .. 1+LEN
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "gmp3_result.h"

namespace kv {

constexpr std::size_t kGmp3BufferSize = 4096;
constexpr std::size_t kTerminalNumberLength = 12;

// The 12 characters of a terminal number as written on the wire, zero-filled
// when the text is shorter.
std::array<uint8_t, kTerminalNumberLength> TerminalNumberBytes(std::string_view terminal);

enum class GroupLengthForm { OneByte, Prefix81, Prefix82 };
GroupLengthForm GroupLengthFormOf(uint32_t groupTag);

// A message under construction. Every write is bounded by the buffer; a write
// that would not fit marks the message failed and the finished length is 0.
struct Gmp3Writer {
    explicit Gmp3Writer(std::span<uint8_t> out);

    std::span<uint8_t> buffer;
    std::size_t position = 2;
    std::size_t contentStart = 0;
    bool failed = false;
};

// Tag 0 appends the bytes raw (sub-group openers, hand-made length fields).
// kGmp3Ok, or kGmp3Failed when the item does not fit.
int Gmp3_AppendItem(Gmp3Writer& msg, uint32_t tag, std::size_t length, const uint8_t* bytes);
// Tag, one length byte (the value length) and the BCD digits of value: header items.
int Gmp3_AppendBcdItem(Gmp3Writer& msg, uint32_t tag, uint64_t value, int n);
// The length field of an item value (or of a DF41 sub-group) of L bytes:
// L up to 128 as one byte, 129-255 as 81 L, longer as 82 hi lo.
int Gmp3_AppendLength(Gmp3Writer& msg, std::size_t length);

void Gmp3_BeginGroup(Gmp3Writer& msg, uint32_t groupTag);
void Gmp3_EndGroup(Gmp3Writer& msg, std::size_t endPosition, uint32_t groupTag);

// Steps shared by every builder: zeroed buffer, terminal number, group opened.
void Gmp3_StartMessage(Gmp3Writer& msg, std::string_view terminal, uint32_t groupTag);
// Closes the group, writes LEN and the XOR byte; the total length, or 0 on failure.
std::size_t Gmp3_FinishMessage(Gmp3Writer& msg, uint32_t groupTag);

// Copies n bytes at pos and advances pos; kGmp3Ok, or kGmp3Failed (nothing
// copied) when the range runs past the message.
int Gmp3_ReadBytes(uint8_t* destination, std::span<const uint8_t> message, std::size_t& pos, int n);

// LEN of a message, 0 when fewer than two bytes are given.
std::size_t Gmp3_MessageLen(std::span<const uint8_t> message);

}  // namespace kv
