// Request payloads from "data" objects by their layouts, and the item list of the list sale.
#include "request_encoders.h"

#include <algorithm>
#include <cstdio>

#include "checked_json.h"
#include "command_layouts.h"

namespace kv {
namespace {

// Each item of a list goes to standard output as compact JSON, a line of its own.
void PrintItem(const JsonValue& item)
{
    JsonStringBuffer text;
    JsonWriter out(text);
    item.Accept(out);
    std::printf("%s\n", text.GetString());
}

// "item count" (0..30), then the items named "0", "1", ... in 40-byte slots
// from byte 1; unused slots stay zero.
EncodeResult EncodeItemList(const RequestLayout& row, const JsonValue& data, std::span<uint8_t> out)
{
    EncodeResult result = EncodeLayout(row.layout, data, out);
    if (!result.ok())
        return result;
    // EncodeLayout has checked it: present, an integer of 0..99.
    const int count = data.FindMember("item count")->value.GetInt();
    if (count > static_cast<int>(kItemListSlots))
        return {EncodeFault::CountOutOfRange, "item count"};
    for (int k = 0; k < count; ++k) {
        char name[4];
        std::snprintf(name, sizeof name, "%d", k);
        const auto item = data.FindMember(name);
        if (item == data.MemberEnd())
            return {EncodeFault::MissingMember, name};
        PrintItem(item->value);
        result = EncodeLayout(SaleItemLayout(), item->value, out.subspan(1 + kSaleItemSize * k, kSaleItemSize));
        if (!result.ok()) {
            // A slot that is not an object is the slot's fault, not a missing "data".
            if (result.fault == EncodeFault::NoData)
                result.fault = EncodeFault::WrongType;
            result.member = result.member.empty() ? std::string(name) : std::string(name) + "/" + result.member;
            return result;
        }
    }
    return {};
}

}  // namespace

EncodeResult EncodeRequestPayload(uint32_t commandType, const JsonValue* data, std::span<uint8_t> out)
{
    const RequestLayout* row = FindRequestLayout(commandType);
    if (row == nullptr)
        return {EncodeFault::UnknownType, {}};
    if (row->shape == RequestShape::None)
        return {};
    if (out.size() < row->layout.size)
        return {EncodeFault::BufferTooSmall, {}};
    if (data == nullptr || !data->IsObject())
        return {EncodeFault::NoData, {}};
    if (row->shape == RequestShape::ItemList)
        return EncodeItemList(*row, *data, out);
    return EncodeLayout(row->layout, *data, out);
}

}  // namespace kv
