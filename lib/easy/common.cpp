// Reply reading shared by every command of the easy API.
#include "common.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include <rapidjson/error/en.h>

#include "KvExternalEasy.h"
#include "easy_context.h"
#include "easy_log.h"

namespace kv::easy {
namespace {

// Looked for in "response" when the status is 0; if it is found, the success becomes
// KV_ERROR_CRYPTO.
constexpr const char* kCryptoFailureText = "Kripto Hatası";

int LineOf(const char* text, std::size_t offset)
{
    return 1 + static_cast<int>(std::count(text, text + offset, '\n'));
}

// The member's text up to its first zero character, as C readers see it.
std::string TextOf(const JsonValue& value)
{
    // strnlen, bounded by the JSON length, stops at an embedded zero, so a string "ab\0cd" reads
    // as "ab".
    return std::string(value.GetString(), strnlen(value.GetString(), value.GetStringLength()));
}

// A member that is missing or not an integer reads 0, because a failed read leaves value
// untouched.
int32_t IntMemberOrZero(const JsonValue& object, const char* key)
{
    int32_t value = 0;
    json_get_int_member(&object, key, value);
    return value;
}

template <std::size_t N>
void FixedTextMember(const JsonValue& object, const char* key, char (&field)[N])
{
    std::string text;
    json_get_string_member(&object, key, text);
    // The field is zeroed before the copy, so a missing member leaves it all zero and a short text
    // is zero-padded; at most N bytes of whole characters are copied.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), WholeCharacterPrefix(text, N));
}

const JsonValue* ArrayMember(const JsonValue* object, const char* key)
{
    const JsonValue* array = FindMember(object, key);
    // Returns null both for a missing member and for one that is not an array, so the array
    // readers give -1 in either case.
    return array != nullptr && array->IsArray() ? array : nullptr;
}

// The object elements of an array member, each read by read(element, node).
template <typename Node, typename Read>
int ReadObjects(const JsonValue* object, const char* key, std::vector<Node>& out, Read read)
{
    // The output is cleared first, so a caller sees an empty vector when the result is -1.
    out.clear();
    const JsonValue* array = ArrayMember(object, key);
    if (array == nullptr)
        return -1;
    for (const JsonValue& element : array->GetArray()) {
        // Elements after the first non-object are dropped, even objects, and the result is still
        // 0.
        if (!element.IsObject())
            break;
        Node node{};
        read(element, node);
        out.push_back(node);
    }
    return 0;
}

}  // namespace

std::unique_ptr<JsonDocument> load_json(const char* text)
{
    // A null text is parsed as empty, which fails to parse, so the caller gets null after the
    // debug line.
    if (text == nullptr)
        text = "";
    auto document = std::make_unique<JsonDocument>();
    // With encoding validation, invalid UTF-8 is a parse error rather than a string the readers
    // would see.
    document->Parse<rapidjson::kParseValidateEncodingFlag>(text);
    if (document->HasParseError()) {
        EASY_LOG(Debug, "load_json", "json error on line %d: %s", LineOf(text, document->GetErrorOffset()),
                 rapidjson::GetParseError_En(document->GetParseError()));
        return nullptr;
    }
    // A top-level scalar such as 5 parses but is refused; the logged line is that of its first
    // non-whitespace character.
    if (!document->IsObject() && !document->IsArray()) {
        const std::size_t start = std::strspn(text, " \t\r\n");
        EASY_LOG(Debug, "load_json", "json error on line %d: %s", LineOf(text, start), "'[' or '{' expected");
        return nullptr;
    }
    return document;
}

const JsonValue* FindMember(const JsonValue* object, const char* key)
{
    if (object == nullptr || !object->IsObject() || key == nullptr)
        return nullptr;
    const std::string_view name(key);
    const JsonValue* found = nullptr;
    // The scan never stops early, so when a name repeats the last member wins.
    for (const auto& member : object->GetObject()) {
        if (std::string_view(member.name.GetString(), member.name.GetStringLength()) == name)
            found = &member.value;
    }
    return found;
}

std::optional<int32_t> IntegerOf(const JsonValue* value)
{
    // IsInt64 is false for real numbers, so 2.0 reads as no integer at all.
    if (value == nullptr || !value->IsInt64())
        return std::nullopt;
    return static_cast<int32_t>(value->GetInt64());
}

int json_get_int_member(const JsonValue* object, const char* key, int32_t& out)
{
    const std::optional<int32_t> value = IntegerOf(FindMember(object, key));
    if (!value)
        return -1;
    out = *value;
    return 0;
}

int json_get_string_member(const JsonValue* object, const char* key, std::string& out)
{
    const JsonValue* value = FindMember(object, key);
    if (value == nullptr || !value->IsString())
        return -1;
    out = TextOf(*value);
    return 0;
}

std::optional<int32_t> IntValueForKey(const char* text, const char* key)
{
    const std::unique_ptr<JsonDocument> document = load_json(text);
    // load_json has already logged why the parse failed; only a non-object gets its own error line
    // here.
    if (!document)
        return std::nullopt;
    if (!document->IsObject()) {
        EASY_LOG(Error, "json_get_int_value_for_key", "Not a json object");
        return std::nullopt;
    }
    int32_t value = 0;
    if (json_get_int_member(document.get(), key, value) != 0)
        return std::nullopt;
    return value;
}

int json_get_int_value_for_key(const char* text, const char* key)
{
    return IntValueForKey(text, key).value_or(-1);
}

std::optional<std::string> json_get_string_value_for_key(const char* text, const char* key)
{
    const std::unique_ptr<JsonDocument> document = load_json(text);
    if (!document)
        return std::nullopt;
    if (!document->IsObject()) {
        EASY_LOG(Error, "json_get_string_value_for_key", "Not a json object");
        return std::nullopt;
    }
    std::string value;
    if (json_get_string_member(document.get(), key, value) != 0)
        return std::nullopt;
    return value;
}

int json_get_int_array_member(const JsonValue* object, const char* key, std::vector<int32_t>& out)
{
    out.clear();
    const JsonValue* array = ArrayMember(object, key);
    if (array == nullptr)
        return -1;
    for (const JsonValue& element : array->GetArray())
        out.push_back(IntegerOf(&element).value_or(0));
    return 0;
}

int json_get_string_array_member(const JsonValue* object, const char* key, std::vector<std::string>& out)
{
    out.clear();
    const JsonValue* array = ArrayMember(object, key);
    if (array == nullptr)
        return -1;
    for (const JsonValue& element : array->GetArray())
        out.push_back(element.IsString() ? TextOf(element) : std::string());
    return 0;
}

int json_get_receipt_items(const JsonValue* object, const char* key, std::vector<receipt_item_node>& out)
{
    return ReadObjects(object, key, out, [](const JsonValue& e, receipt_item_node& n) {
        FixedTextMember(e, "descr", n.descr);
        n.qty = IntMemberOrZero(e, "qty");
        n.price = IntMemberOrZero(e, "price");
        n.section = IntMemberOrZero(e, "section");
        n.plu = IntMemberOrZero(e, "plu");
        n.discount = IntMemberOrZero(e, "discount");
        n.surcharge = IntMemberOrZero(e, "surcharge");
    });
}

int json_get_payment_details(const JsonValue* object, const char* key, std::vector<payment_detail_node>& out)
{
    return ReadObjects(object, key, out, [](const JsonValue& e, payment_detail_node& n) {
        FixedTextMember(e, "descr", n.descr);
        n.type = IntMemberOrZero(e, "type");
        n.operatorId = IntMemberOrZero(e, "operatorId");
        n.amount = IntMemberOrZero(e, "amount");
    });
}

int json_get_sections(const JsonValue* object, const char* key, std::vector<section_node>& out)
{
    return ReadObjects(object, key, out, [](const JsonValue& e, section_node& n) {
        FixedTextMember(e, "descr", n.descr);
        n.sectionId = IntMemberOrZero(e, "sectionId");
        n.price = IntMemberOrZero(e, "price");
        n.vatid = IntMemberOrZero(e, "vatid");
        n.limit = IntMemberOrZero(e, "limit");
    });
}

int json_get_vats(const JsonValue* object, const char* key, std::vector<vat_node>& out)
{
    return ReadObjects(object, key, out, [](const JsonValue& e, vat_node& n) {
        n.vatid = IntMemberOrZero(e, "vatid");
        n.vatRate = IntMemberOrZero(e, "vatRate") / 100.0;
    });
}

int record_command_status(const char* terminal, const char* reply)
{
    easy_context& context = Context();
    // The context lock is held while the reply is read and the device entry's last message is
    // written.
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    const std::optional<int32_t> status = IntValueForKey(reply, "status");
    const std::optional<std::string> response = json_get_string_value_for_key(reply, "response");
    // No status gives +1; the daemon's -2 and -4 turn into 2 and 4. Its -1
    // (a damaged answer, fetched after the event that announced it) is the
    // failure it is on every other road, not the +1 of a missing status.
    // INT_MIN has no negation and reads as a failure of its own.
    int result = 1;
    // The -1 test comes first; INT32_MIN cannot be negated; any other status is negated, so 2
    // gives -2 and -2 gives 2. A missing status compares unequal to every value and leaves 1.
    if (status == -1)
        result = KV_ERROR_SEND_FAILED;
    else if (status == INT32_MIN)
        result = KV_ERROR_GENERIC;
    else if (status)
        result = -*status;
    // Only a status of exactly 0 is checked for the crypto text, and a match overrides the 0
    // result.
    if (status == 0 && response && response->find(kCryptoFailureText) != std::string::npos)
        result = KV_ERROR_CRYPTO;
    // Only a known terminal is updated: success clears its message, a failure with a response
    // copies it, and a failure without one keeps the earlier message.
    if (device_entry* entry = context.FindDevice(TerminalKey(terminal))) {
        if (result == 0)
            entry->last_message[0] = '\0';
        else if (response)
            CopyTerminated(entry->last_message, sizeof entry->last_message, *response);
    }
    return result;
}

int receipt_zno_from_id(int32_t receiptId)
{
    if (receiptId < 0)
        return KV_ERROR_INVALID_RECEIPT_ID;
    // Bits 12-23 of the id: 0x00345678 shifted right by 12 is 0x345, masked with 0xFFF gives
    // 0x345, so the Z number is 837.
    return (receiptId >> 12) & 0xFFF;
}

}  // namespace kv::easy
