// The wire side of the register model: a command's payload read into its
// members by the request layouts, and answers written by the answer layouts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "checked_json.h"
#include "command_table.h"
#include "model_rules.h"
#include "payload_layout.h"
#include "register_protocol.h"

namespace kv {

// The members of a request payload, by the layout of its command type.
class ModelRequest {
public:
    ModelRequest(CommandType commandType, std::span<const uint8_t> payload);

    int64_t Int(const char* member) const;
    std::string Text(const char* member) const;
    // The item list's slots "0".."29" (only the first "item count" are filled).
    const JsonValue* Member(const char* member) const;
    const JsonValue& Object() const { return doc_; }

private:
    JsonDocument doc_;
};

int64_t IntOf(const JsonValue& object, const char* member);
std::string TextOf(const JsonValue& object, const char* member);

// An answer's members, before the layout turns them into bytes.
class AnswerObject {
public:
    AnswerObject();
    AnswerObject& Set(const char* key, int64_t value);
    AnswerObject& Set(const char* key, const std::string& value);
    AnswerObject& SetInts(const char* key, std::span<const int64_t> values);
    AnswerObject& SetTexts(const char* key, std::span<const std::string> values);
    const JsonValue& value() const { return doc_; }

private:
    JsonValue Key(const char* key);  // a copy: keys may be built on the fly

    JsonDocument doc_;
};

// The payload bytes of the members by the layout; a member the layout cannot
// take is a fault of the model and throws (the register then answers "01").
std::vector<uint8_t> EncodeAnswer(const PayloadLayout& layout, const AnswerObject& members);
// The payload of the data tag's fixed layout (for DFE170: of the query kind).
std::vector<uint8_t> EncodeAnswer(uint32_t dataTag, const AnswerObject& members, uint8_t queryKind = 0);

// An answer without data: "00", or the refusal's code.
RegisterAnswer CodeAnswer(ResponseCode code);
RegisterAnswer DataAnswer(uint32_t dataTag, std::vector<uint8_t> payload);

// Answers that read or write more than one fixed layout (model_queries.cpp).
RegisterAnswer PaymentAnswer(ModelContext& c, const PaymentOutcome& outcome);
RegisterAnswer ReceiptDetailsAnswer(ModelContext& c, int32_t receiptId, int block);
RegisterAnswer SectionListAnswer(ModelContext& c);
RegisterAnswer VatListAnswer(ModelContext& c);
RegisterAnswer DataQueryAnswer(ModelContext& c, const ModelRequest& request);

// The answer of any command type (model_answers.cpp).
RegisterAnswer AnswerCommand(ModelContext& c, CommandType commandType, const ModelRequest& request);

}  // namespace kv
