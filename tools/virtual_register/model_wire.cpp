// The register model's requests read by the request layouts and its answers
// written by the answer layouts.
#include <stdexcept>

#include "answer_layouts.h"
#include "command_layouts.h"
#include "model_answers.h"
#include "register_journal.h"

namespace kv {

// The payload is decoded through a JSON writer into text, which is then parsed into doc_. An
// unknown command or one with no layout yields an empty object, so every lookup finds nothing.
ModelRequest::ModelRequest(CommandType commandType, std::span<const uint8_t> payload)
{
    JsonStringBuffer text;
    JsonWriter out(text);
    out.StartObject();
    const RequestLayout* row = FindRequestLayout(ToUnderlying(commandType));
    if (row != nullptr && row->shape != RequestShape::None)
        DecodeLayout(row->layout, payload, out);
    // Item lists get kItemListSlots nested objects keyed "0", "1", and so on, after the fields
    // read by the command's own layout. Item k starts at byte 1 + k * kSaleItemSize; a slot past
    // the end of the payload decodes from an empty span.
    if (row != nullptr && row->shape == RequestShape::ItemList) {
        for (std::size_t k = 0; k < kItemListSlots; ++k) {
            const std::size_t at = 1 + k * kSaleItemSize;
            out.Key(std::to_string(k).c_str());
            out.StartObject();
            DecodeLayout(SaleItemLayout(), at < payload.size() ? payload.subspan(at) : std::span<const uint8_t>{}, out);
            out.EndObject();
        }
    }
    out.EndObject();
    doc_.Parse(text.GetString(), text.GetSize());
}

// A missing member, or one that is not a number in rapidjson's int range, reads as 0, so absent
// and zero look the same.
int64_t IntOf(const JsonValue& object, const char* member)
{
    const auto found = object.FindMember(member);
    return found != object.MemberEnd() && found->value.IsInt() ? found->value.GetInt() : 0;
}

// The stored length is used, so text with embedded zero bytes is copied whole; missing or
// non-string members give an empty string.
std::string TextOf(const JsonValue& object, const char* member)
{
    const auto found = object.FindMember(member);
    if (found == object.MemberEnd() || !found->value.IsString())
        return {};
    return {found->value.GetString(), found->value.GetStringLength()};
}

int64_t ModelRequest::Int(const char* member) const
{
    return IntOf(doc_, member);
}

std::string ModelRequest::Text(const char* member) const
{
    return TextOf(doc_, member);
}

// Returns nullptr when the member is absent; the pointer is valid only while this request lives.
const JsonValue* ModelRequest::Member(const char* member) const
{
    const auto found = doc_.FindMember(member);
    return found != doc_.MemberEnd() ? &found->value : nullptr;
}

// The key text is copied into the document's allocator, so the caller's string need not outlive
// the answer.
JsonValue AnswerObject::Key(const char* key)
{
    return JsonValue(key, doc_.GetAllocator());
}

AnswerObject::AnswerObject()
{
    doc_.SetObject();
}

// rapidjson's AddMember does not check for duplicates, so setting a key twice leaves two members
// with that name.
AnswerObject& AnswerObject::Set(const char* key, int64_t value)
{
    doc_.AddMember(Key(key), JsonValue(value), doc_.GetAllocator());
    return *this;
}

AnswerObject& AnswerObject::Set(const char* key, const std::string& value)
{
    JsonValue text(value.data(), static_cast<rapidjson::SizeType>(value.size()), doc_.GetAllocator());
    doc_.AddMember(Key(key), text, doc_.GetAllocator());
    return *this;
}

AnswerObject& AnswerObject::SetInts(const char* key, std::span<const int64_t> values)
{
    JsonValue array(rapidjson::kArrayType);
    for (const int64_t v : values)
        array.PushBack(JsonValue(v), doc_.GetAllocator());
    doc_.AddMember(Key(key), array, doc_.GetAllocator());
    return *this;
}

AnswerObject& AnswerObject::SetTexts(const char* key, std::span<const std::string> values)
{
    JsonValue array(rapidjson::kArrayType);
    for (const std::string& v : values)
        array.PushBack(JsonValue(v.data(), static_cast<rapidjson::SizeType>(v.size()), doc_.GetAllocator()),
                       doc_.GetAllocator());
    doc_.AddMember(Key(key), array, doc_.GetAllocator());
    return *this;
}

// The payload is zero-initialised at the layout's fixed size before encoding. A member the layout
// cannot encode throws, naming the fault and the member, rather than sending a partial answer.
std::vector<uint8_t> EncodeAnswer(const PayloadLayout& layout, const AnswerObject& members)
{
    std::vector<uint8_t> payload(layout.size);
    const EncodeResult result = EncodeLayout(layout, members.value(), payload);
    if (!result.ok())
        throw std::logic_error(std::string("answer not encodable: ") + EncodeFaultName(result.fault) + " " +
                               result.member);
    return payload;
}

// The layout is chosen by both data tag and query kind; a pair with no layout throws.
std::vector<uint8_t> EncodeAnswer(uint32_t dataTag, const AnswerObject& members, uint8_t queryKind)
{
    const AnswerLayout* row = FindAnswerLayout(dataTag, queryKind);
    if (row == nullptr)
        throw std::logic_error("no answer layout for " + TagText(dataTag));
    return EncodeAnswer(row->main, members);
}

RegisterAnswer CodeAnswer(ResponseCode code)
{
    return RegisterAnswer{code, 0, {}, true, {}};
}

RegisterAnswer DataAnswer(uint32_t dataTag, std::vector<uint8_t> payload)
{
    return RegisterAnswer{ResponseCode::Ok, dataTag, std::move(payload), true, {}};
}

}  // namespace kv
