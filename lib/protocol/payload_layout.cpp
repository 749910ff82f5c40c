// The layout engine: JSON members into payload bytes and back, each value checked first.
#include "payload_layout.h"

#include <algorithm>
#include <cstring>

#include "bcd.h"

namespace kv {
namespace {

// Largest value a BCD field of `width` bytes holds; wider fields hold every int32.
uint64_t BcdLimit(std::size_t width)
{
    // Multiplies by 100 once per byte, so width 3 reaches 1000000 and gives 999999. Once the
    // product passes UINT32_MAX the loop stops early: width 6 stops at 10^10 and gives 9999999999.
    // That is above every int32 and cannot overflow 64 bits.
    uint64_t limit = 1;
    for (std::size_t i = 0; i < width && limit <= UINT32_MAX; ++i)
        limit *= 100;
    return limit - 1;
}

// Accepts both letter cases. Any other character gives -1, which EncodeElement reports as
// BadHexText.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One element of a field: checks the JSON type and range before any Get*, so
// a caller's text can never trip RapidJSON's assertions.
EncodeFault EncodeElement(const PayloadField& field, const JsonValue& value, uint8_t* dest)
{
    switch (field.coding) {
    case FieldCoding::Bcd: {
        // RapidJSON's IsInt holds only for integers that fit an int32, so a string, a fraction or
        // a larger number all end here as WrongType.
        if (!value.IsInt())
            return EncodeFault::WrongType;
        const int64_t number = value.GetInt();
        // Tested before the unsigned cast; otherwise -1 would wrap to a huge value and be reported
        // as TooLarge.
        if (number < 0)
            return EncodeFault::Negative;
        if (static_cast<uint64_t>(number) > BcdLimit(field.width))
            return EncodeFault::TooLarge;
        IntToBcdInto(static_cast<uint64_t>(number), field.width, dest);
        return EncodeFault::None;
    }
    case FieldCoding::Text: {
        if (!value.IsString())
            return EncodeFault::WrongType;
        // A longer text is cut to the field width with no terminating zero. A shorter one leaves
        // the remaining bytes as the zeros EncodeLayout wrote first.
        const std::size_t n = std::min<std::size_t>(value.GetStringLength(), field.width);
        std::memcpy(dest, value.GetString(), n);
        return EncodeFault::None;
    }
    case FieldCoding::Hex: {
        if (!value.IsString())
            return EncodeFault::WrongType;
        // The exact length check comes first, so text[2*k+1] never reads past the string: a 2-byte
        // field needs four digits, e.g. "0a1F".
        if (value.GetStringLength() != 2u * field.width)
            return EncodeFault::BadHexText;
        const char* text = value.GetString();
        for (std::size_t k = 0; k < field.width; ++k) {
            const int high = HexDigit(text[2 * k]);
            const int low = HexDigit(text[2 * k + 1]);
            if (high < 0 || low < 0)
                return EncodeFault::BadHexText;
            // The first digit of each pair is the high nibble, so "A5" becomes the byte 0xA5.
            dest[k] = static_cast<uint8_t>(high << 4 | low);
        }
        return EncodeFault::None;
    }
    }
    // Reached only by a coding value outside the three enumerators.
    return EncodeFault::WrongType;
}

}  // namespace

const char* EncodeFaultName(EncodeFault fault)
{
    switch (fault) {
    case EncodeFault::None: return "none";
    case EncodeFault::UnknownType: return "unknown command type";
    case EncodeFault::NoData: return "data missing or not an object";
    case EncodeFault::MissingMember: return "member missing";
    case EncodeFault::WrongType: return "member of the wrong type";
    case EncodeFault::Negative: return "negative value";
    case EncodeFault::TooLarge: return "value too large for its field";
    case EncodeFault::CountOutOfRange: return "item count outside 0..30";
    case EncodeFault::BadHexText: return "not a text of hexadecimal digit pairs of the field's length";
    case EncodeFault::BufferTooSmall: return "payload buffer too small";
    }
    // Reached only by a fault value outside the enumerators.
    return "unknown fault";
}

EncodeResult EncodeLayout(const PayloadLayout& layout, const JsonValue& object, std::span<uint8_t> out)
{
    // Both checks come before any byte is written, so these two faults leave `out` untouched.
    if (out.size() < layout.size)
        return {EncodeFault::BufferTooSmall, {}};
    if (!object.IsObject())
        return {EncodeFault::NoData, {}};
    // Only the first layout.size bytes are cleared; bytes of `out` beyond that keep their
    // contents.
    std::fill_n(out.begin(), layout.size, uint8_t{0});
    for (const PayloadField& field : layout.fields) {
        const auto found = object.FindMember(field.member);
        if (found == object.MemberEnd())
            return {EncodeFault::MissingMember, field.member};
        uint8_t* dest = out.data() + field.offset;
        EncodeFault fault = EncodeFault::None;
        if (field.count == 1) {
            fault = EncodeElement(field, found->value, dest);
        } else if (!found->value.IsArray() || found->value.Size() != field.count) {
            fault = EncodeFault::WrongType;
        } else {
            // Element i goes to offset + i*width. The loop stops at the first faulty element, and
            // the result names the array member, not the index.
            for (rapidjson::SizeType i = 0; i < field.count && fault == EncodeFault::None; ++i)
                fault = EncodeElement(field, found->value[i], dest + i * field.width);
        }
        if (fault != EncodeFault::None)
            return {fault, field.member};
    }
    return {};
}

// Copies into a zeroed 8-byte buffer, so a width above 8 is cut to 8 and bytes past the payload's
// end read as zero: with 3 payload bytes, offset 2 and width 4, one byte is copied and three stay
// zero.
int32_t ReadBcdField(std::span<const uint8_t> payload, std::size_t offset, std::size_t width)
{
    uint8_t bytes[8] = {};
    width = std::min<std::size_t>(width, sizeof bytes);
    if (offset < payload.size())
        std::memcpy(bytes, payload.data() + offset, std::min(width, payload.size() - offset));
    const uint64_t value = BcdToInt(bytes, static_cast<int>(width));
    // Keeps the low 32 bits as a signed value, so 3000000000 comes out as -1294967296.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void WriteTextField(std::span<const uint8_t> payload, std::size_t offset, std::size_t width, JsonWriter& out)
{
    // An offset at or past the payload's end yields an empty string.
    if (offset >= payload.size()) {
        out.String("", 0);
        return;
    }
    const char* text = reinterpret_cast<const char*>(payload.data() + offset);
    // strnlen is bounded by both the width and the bytes left, so the read never leaves the
    // payload and stops at the first zero.
    const std::size_t length = strnlen(text, std::min(width, payload.size() - offset));
    out.String(text, static_cast<rapidjson::SizeType>(length));
}

namespace {

void DecodeElement(const PayloadField& field, std::span<const uint8_t> payload, std::size_t offset, JsonWriter& out)
{
    switch (field.coding) {
    case FieldCoding::Bcd:
        out.Int(ReadBcdField(payload, offset, field.width));
        return;
    case FieldCoding::Text:
        WriteTextField(payload, offset, field.width, out);
        return;
    case FieldCoding::Hex: {
        // Uppercase digits, so a field encoded from "a5" decodes as "A5".
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // Pre-filled with '0', so a byte the payload lacks shows as "00" and the text always has
        // 2*width digits.
        std::string text(2u * field.width, '0');
        for (std::size_t k = 0; k < field.width && offset + k < payload.size(); ++k) {
            text[2 * k] = kDigits[payload[offset + k] >> 4];
            text[2 * k + 1] = kDigits[payload[offset + k] & 0x0F];
        }
        out.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        return;
    }
    }
}

}  // namespace

// Writes keys and values only; the caller opens and closes the surrounding object. A short payload
// changes values, never the set of keys.
void DecodeLayout(const PayloadLayout& layout, std::span<const uint8_t> payload, JsonWriter& out)
{
    for (const PayloadField& field : layout.fields) {
        out.Key(field.member);
        if (field.count == 1) {
            DecodeElement(field, payload, field.offset, out);
            continue;
        }
        // Always `count` elements, each read at offset + i*width, even if the payload ends
        // earlier.
        out.StartArray();
        for (std::size_t i = 0; i < field.count; ++i)
            DecodeElement(field, payload, field.offset + i * field.width, out);
        out.EndArray();
    }
}

}  // namespace kv
