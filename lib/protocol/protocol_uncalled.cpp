// UNCALLED: the request encoders and answer decoders by name (see protocol_uncalled.h).
#include "protocol_uncalled.h"

#include "answer_decoders.h"
#include "answer_layouts.h"
#include "request_encoders.h"

namespace kv {
namespace {

// A null pointer is parsed as an empty text, which fails to parse and so returns NoData. Parsing
// is iterative, so deep nesting does not grow the call stack.
EncodeResult FromJsonText(uint32_t commandType, const char* dataJson, std::span<uint8_t> out)
{
    JsonDocument data;
    data.Parse<rapidjson::kParseIterativeFlag>(dataJson ? dataJson : "");
    if (data.HasParseError())
        return {EncodeFault::NoData, {}};
    // A text that parses but is not an object also comes back as NoData, from
    // EncodeRequestPayload's own check.
    return EncodeRequestPayload(commandType, &data, out);
}

std::string FixedToJson(uint32_t dataTag, std::span<const uint8_t> payload, uint8_t queryKind = 0)
{
    // Only the row's `main` layout is decoded, for the tag and query kind given; kind 0 is passed
    // for every tag except the data query tag.
    return JsonObjectText([&](JsonWriter& out) { DecodeLayout(FindAnswerLayout(dataTag, queryKind)->main, payload, out); });
}

}  // namespace

// Each wrapper fixes one CommandType number; the payload length and layout come from that type's
// row.
EncodeResult SaleItemFromJson(const char* d, std::span<uint8_t> out) { return FromJsonText(0, d, out); }
EncodeResult PaymentFromJson(const char* d, std::span<uint8_t> out) { return FromJsonText(1, d, out); }
EncodeResult AdjustmentFromJson(const char* d, std::span<uint8_t> out) { return FromJsonText(2, d, out); }
EncodeResult OperationFromJson(const char* d, std::span<uint8_t> out) { return FromJsonText(4, d, out); }
EncodeResult ItemVoidFromJson(const char* d, std::span<uint8_t> out) { return FromJsonText(5, d, out); }
EncodeResult InfoReceiptFromJson(const char* d, std::span<uint8_t> out) { return FromJsonText(6, d, out); }
EncodeResult ItemListFromJson(const char* d, std::span<uint8_t> out) { return FromJsonText(7, d, out); }
EncodeResult ReportPrintFromJson(const char* d, std::span<uint8_t> out) { return FromJsonText(11, d, out); }
EncodeResult EjReportPrintFromJson(const char* d, std::span<uint8_t> out) { return FromJsonText(12, d, out); }
EncodeResult ReceiptDetailsRequestFromJson(const char* d, std::span<uint8_t> out) { return FromJsonText(38, d, out); }

// The detail is passed on as given; WritePaymentResult decides whether its members appear.
std::string PaymentResultToJson(std::span<const uint8_t> main, const std::optional<std::span<const uint8_t>>& detail)
{
    return JsonObjectText([&](JsonWriter& out) { WritePaymentResult(main, detail, out); });
}

// Each decoder is chosen by the answer's DFE1xx data tag.
std::string AmountToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE105, payload); }
std::string ReceiptStatusToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE109, payload); }
std::string ReceiptIdToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE10A, payload); }
std::string VatEntryToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE121, payload); }
std::string SectionEntryToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE122, payload); }
std::string PluEntryToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE123, payload); }
std::string HeaderLineToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE124, payload); }
std::string TypeValueEntryToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE125, payload); }
std::string CurrencyEntryToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE126, payload); }
std::string ReceiptLimitToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE127, payload); }
std::string CashierEntryToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE131, payload); }
std::string VersionInfoToJson(std::span<const uint8_t> payload) { return FixedToJson(0xDFE163, payload); }
// Kinds 0x11 and 0x12 share the layout.
std::string DailyFiscalDataToJson(std::span<const uint8_t> payload) { return FixedToJson(kDataQueryTag, payload, 0x11); }
// The same data query tag as DailyFiscalDataToJson, but kind 0x16 selects a different layout.
std::string FiscalReportEntryToJson(std::span<const uint8_t> payload)
{
    return FixedToJson(kDataQueryTag, payload, 0x16);
}

}  // namespace kv
