// Reading the daemon's replies: parsing, member and array readers, the reply
// recorder that turns a reply into a result code, and the receipt id's Z number.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "checked_json.h"

namespace kv::easy {

using JsonDocument = kv::JsonDocument;
using JsonValue = kv::JsonValue;

// Parses a reply. Only an object or an array is a reply; anything else, and a
// text that does not parse, gives null after the debug line
// "json error on line N: ...".
std::unique_ptr<JsonDocument> load_json(const char* text);

// The member named key (the last one when the name repeats), or null; null
// also for an object that is null or not an object, and a null key.
const JsonValue* FindMember(const JsonValue* object, const char* key);
// An integer that is a JSON integer (never a real number), as int32.
std::optional<int32_t> IntegerOf(const JsonValue* value);

// 0 with out set when the member is there with the right JSON type, else -1.
int json_get_int_member(const JsonValue* object, const char* key, int32_t& out);
int json_get_string_member(const JsonValue* object, const char* key, std::string& out);

// Parse the text and read one member of the object it holds: -1 (or nothing)
// for a text that does not parse, is not an object ("Not a json object") or
// lacks the member.
int json_get_int_value_for_key(const char* text, const char* key);
// json_get_int_value_for_key that tells a member of -1 from none.
std::optional<int32_t> IntValueForKey(const char* text, const char* key);
std::optional<std::string> json_get_string_value_for_key(const char* text, const char* key);

// Elements of the list replies, as received (amounts not scaled).
struct receipt_item_node {
    char descr[24];  // first 24 bytes, no terminator when full
    int32_t qty, price, section, plu, discount, surcharge;
};
struct payment_detail_node {
    char descr[24];
    int32_t type, operatorId, amount;
};
struct section_node {
    char descr[32];
    int32_t sectionId;
    double price;  // the received integer
    int32_t vatid;
    double limit;  // the received integer
};
struct vat_node {
    int32_t vatid;
    double vatRate;  // the received integer / 100
};

// Array readers: -1 when the object is not one or the member is no array;
// otherwise 0 with one element per array element, in order. An integer
// element that is not an integer reads 0, a text element that is no text "".
// The object readers stop at the first element that is not an object; a
// missing member of an element reads 0 or "".
int json_get_int_array_member(const JsonValue* object, const char* key, std::vector<int32_t>& out);
int json_get_string_array_member(const JsonValue* object, const char* key, std::vector<std::string>& out);
int json_get_receipt_items(const JsonValue* object, const char* key, std::vector<receipt_item_node>& out);
int json_get_payment_details(const JsonValue* object, const char* key, std::vector<payment_detail_node>& out);
int json_get_sections(const JsonValue* object, const char* key, std::vector<section_node>& out);
int json_get_vats(const JsonValue* object, const char* key, std::vector<vat_node>& out);

// The result code of a reply: its "status" negated (+1 without an integer
// status, -3 for status 0 with "Kripto Hatası" in "response", and
// KV_ERROR_SEND_FAILED for the daemon's own -1, as KV_External_SendCommand's
// -1 is everywhere else). Keeps the
// "response" of a failed reply as the terminal's last message and empties it
// after a successful one. A null reply reads as an empty one.
int record_command_status(const char* terminal, const char* reply);

// The Z number in bits 12-23 of a receipt id; KV_ERROR_INVALID_RECEIPT_ID for
// a negative id.
int receipt_zno_from_id(int32_t receiptId);

}  // namespace kv::easy
