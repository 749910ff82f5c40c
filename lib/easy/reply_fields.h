// The parser's description of a record: which reply member goes into which
// field, at which offset, with which scaling. Fields are written with memcpy:
// the records are packed, so their doubles are not where a double& may point.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "common.h"
#include "easy_context.h"

namespace kv::easy {

using Bytes = unsigned char*;

enum class FieldKind : uint8_t {
    Int,
    Real,          // the received integer / divisor
    Terminated,    // text cut to size - 1 bytes and a zero
    Fixed,         // the first size bytes of the text, zero-padded
    PaymentState,  // "receipt status" of a payment: 1 stays 1, 2 becomes 0, others leave the field
};

struct FieldRule {
    const char* member;
    FieldKind kind;
    std::size_t offset;
    std::size_t size = 0;
    double divisor = 1.0;
    bool counted = true;  // a missing member counts against the result
};

constexpr FieldRule IntField(const char* member, std::size_t offset, bool counted = true)
{
    return {member, FieldKind::Int, offset, 0, 1.0, counted};
}
constexpr FieldRule RealField(const char* member, std::size_t offset, double divisor, bool counted = true)
{
    return {member, FieldKind::Real, offset, 0, divisor, counted};
}
constexpr FieldRule TextField(const char* member, FieldKind kind, std::size_t offset, std::size_t size,
                              bool counted = true)
{
    return {member, kind, offset, size, 1.0, counted};
}

inline void PutInt(Bytes record, std::size_t offset, int32_t value)
{
    std::memcpy(record + offset, &value, sizeof value);
}

inline void PutReal(Bytes record, std::size_t offset, double value)
{
    std::memcpy(record + offset, &value, sizeof value);
}

inline int32_t GetInt(const unsigned char* record, std::size_t offset)
{
    int32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

inline void PutFixedText(Bytes record, std::size_t offset, std::size_t size, std::string_view text)
{
    std::memset(record + offset, 0, size);
    std::memcpy(record + offset, text.data(), WholeCharacterPrefix(text, size));
}

// Writes each field whose member is there with the right type; the result is
// 0 less one for each counted member that is not.
int ApplyFields(const JsonValue& reply, Bytes record, std::span<const FieldRule> fields);

// The larger layouts (reply_lists.cpp): their plain fields, and the lists
// written after them (the result counts missing members likewise).
std::span<const FieldRule> DailyDataFields();
int DailyDataLists(const JsonValue& reply, Bytes record);
std::span<const FieldRule> ReceiptDetailsFields();
int ReceiptDetailsLists(const JsonValue& reply, Bytes record);
std::span<const FieldRule> SectionsTableFields();
int SectionsTableList(const JsonValue& reply, Bytes record);
std::span<const FieldRule> VatsTableFields();
int VatsTableList(const JsonValue& reply, Bytes record);

}  // namespace kv::easy
