// The "data" object of a device-command request, written from the argument
// record of its command type, and the small helpers that fill and read the
// records' fixed-width texts and date numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "KvExternalEasy.h"
#include "checked_json.h"

namespace kv {

enum class CommandDataResult {
    Written,
    UnknownType,          // above 48 (a negative type too, read unsigned)
    MissingRecord,        // no record for a type that has members
    ItemCountOutOfRange,  // item list with a count below 0 or above 30
};

// False for the types that carry no arguments (3, 8, 10, 29, 31, 32, 42-44,
// 46) and for unknown types.
bool CommandHasMembers(uint32_t commandType);

// Makes `data` the object of the record's members, in the order the daemon's
// encoders read them. A type without members gives an empty object and reads
// nothing, so its record may be null. Only the record's own fields are read;
// of the item list only the slots its count names. Texts are copied into
// `allocator`, so the record may be reused as soon as this returns. On a
// refusal `data` is left as it was.
CommandDataResult WriteCommandData(uint32_t commandType, const void* record, JsonValue& data,
                                   JsonAllocator& allocator);

// Whether every text that WriteCommandData would take from the record is
// UTF-8, as a JSON text must be (the daemon refuses a request that is not
// whole). True for a type without texts, an unknown type and a null record;
// of the item list only the slots its count names, at most 30, are read.
bool RecordTextsAreUtf8(uint32_t commandType, const void* record);

// The five members of a sale item, added to `object` (an object).
void serialize_sale_item(const sale_item_args& item, JsonValue& object, JsonAllocator& allocator);
// The four numbers of the logo, then its raster as "data": 3600 upper-case
// hexadecimal digits, two per byte, no separator.
void serialize_merchant_logo(const logo_args& logo, JsonValue& object, JsonAllocator& allocator);

// The value of a fixed-width text field: the bytes before the first zero, or
// all `width` bytes when there is none. A UTF-8 character cut off at the end
// (by a writer that cut a longer text) is left out rather than sent broken.
std::string_view RecordText(const char* field, std::size_t width);

// Fills a fixed-width text field: `text` cut to the field width without
// splitting a UTF-8 character, the rest zero. A text that fills the field has
// no terminator; a null text leaves the field empty.
void PutRecordText(std::span<char> field, const char* text);
template <std::size_t N>
void PutRecordText(char (&field)[N], const char* text)
{
    PutRecordText(std::span<char>(field, N), text);
}

// Date number of the records: day * 10000 + month * 100 + two-digit year, so
// that years from 2100 on cannot spill into the month digits.
int32_t RecordDate(int32_t day, int32_t month, int32_t year);

}  // namespace kv
