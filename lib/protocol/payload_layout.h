// Fixed payload layouts as data, and the one engine that moves members between
// a JSON object and payload bytes by such a layout. Request encoders, answer
// decoders and a register double that writes answers all read the same rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "checked_json.h"

namespace kv {

enum class FieldCoding : uint8_t {
    Bcd,   // packed BCD, `width` bytes: a non-negative integer of at most 2*width digits
    Text,  // ISO-8859-9 text, zero-filled; decoding stops at the first zero byte
    Hex,   // bytes given in JSON as a text of exactly 2*width hexadecimal digits
};

struct PayloadField {
    const char* member;
    uint16_t offset;
    uint16_t width;  // bytes of one element
    FieldCoding coding;
    uint8_t count = 1;  // above 1: a JSON array of `count` elements, laid one after another
};

// Short constructors for the layout tables.
namespace layout {
constexpr PayloadField Bcd(const char* member, uint16_t offset, uint16_t width, uint8_t count = 1)
{
    return {member, offset, width, FieldCoding::Bcd, count};
}
constexpr PayloadField Text(const char* member, uint16_t offset, uint16_t width, uint8_t count = 1)
{
    return {member, offset, width, FieldCoding::Text, count};
}
constexpr PayloadField Hex(const char* member, uint16_t offset, uint16_t width)
{
    return {member, offset, width, FieldCoding::Hex};
}
}  // namespace layout

struct PayloadLayout {
    std::span<const PayloadField> fields;
    uint16_t size;  // payload bytes, zeros included
};

enum class EncodeFault : uint8_t {
    None,
    UnknownType,      // command type above 48
    NoData,           // "data" missing or not an object
    MissingMember,
    WrongType,        // e.g. a number as a string, a fraction, or beyond 32 bits
    Negative,
    TooLarge,         // more digits than the BCD field holds
    CountOutOfRange,  // item list: "item count" not 0..30
    BadHexText,       // not exactly 2*width hexadecimal digits
    BufferTooSmall,
};

struct EncodeResult {
    EncodeFault fault = EncodeFault::None;
    std::string member;  // the offending member; "3/qty" inside an item list

    bool ok() const { return fault == EncodeFault::None; }
};

// Short English name of a fault, for trace lines.
const char* EncodeFaultName(EncodeFault fault);

// Writes the members of `object` into out[0 .. layout.size) by the layout. The
// bytes no field covers are zeroed first. Every listed member must be present
// with the right JSON type: BCD members are 32-bit integers from 0 to the
// field's largest value, texts are strings (cut to the field width), hex
// members have exactly 2*width digits. Members not listed are ignored. On a
// fault the output is left part-written and must not be sent.
EncodeResult EncodeLayout(const PayloadLayout& layout, const JsonValue& object, std::span<uint8_t> out);

// Writes the layout's members, in row order, as keys and values into the
// object the caller opened on `out`. Bytes the payload does not hold read as
// zero. BCD values are written as the signed 32-bit number of their low 32
// bits; texts end at the first zero byte.
void DecodeLayout(const PayloadLayout& layout, std::span<const uint8_t> payload, JsonWriter& out);

// One BCD or text value read from payload[offset .. offset+width), zero beyond the payload.
int32_t ReadBcdField(std::span<const uint8_t> payload, std::size_t offset, std::size_t width);
void WriteTextField(std::span<const uint8_t> payload, std::size_t offset, std::size_t width, JsonWriter& out);

}  // namespace kv
