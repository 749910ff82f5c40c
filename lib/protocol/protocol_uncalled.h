// UNCALLED: what the protocol layer defines but nothing running calls: the
// request encoders and the answer decoders of each payload family by name.
// The daemon and the virtual register reach every family through the tables
// (EncodeRequestPayload, DecodeAnswerPayload); tests/protocol/uncalled_test.cpp
// holds these to the bytes and texts they give.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "payload_layout.h"

namespace kv {

// EncodeRequestPayload from the JSON text of "data" (ISO-8859-9 strings), one
// name per payload family; a text that does not parse as an object is NoData.
EncodeResult SaleItemFromJson(const char* dataJson, std::span<uint8_t> out);               // type 0, 40 bytes
EncodeResult PaymentFromJson(const char* dataJson, std::span<uint8_t> out);                // type 1, 30
EncodeResult AdjustmentFromJson(const char* dataJson, std::span<uint8_t> out);             // type 2, 25
EncodeResult OperationFromJson(const char* dataJson, std::span<uint8_t> out);              // type 4, 7
EncodeResult ItemVoidFromJson(const char* dataJson, std::span<uint8_t> out);               // type 5, 37
EncodeResult InfoReceiptFromJson(const char* dataJson, std::span<uint8_t> out);            // type 6, 58
EncodeResult ItemListFromJson(const char* dataJson, std::span<uint8_t> out);               // type 7, 1201
EncodeResult ReportPrintFromJson(const char* dataJson, std::span<uint8_t> out);            // type 11, 25
EncodeResult EjReportPrintFromJson(const char* dataJson, std::span<uint8_t> out);          // type 12, 26
EncodeResult ReceiptDetailsRequestFromJson(const char* dataJson, std::span<uint8_t> out);  // type 38, 8

// The writing step of each fixed answer on its own: payload bytes to the
// compact JSON object of the decoded members, exactly as they lead the reply.
// Bytes a payload lacks read as zero. The payment result lists its detail's
// members when `detail` holds the detail item's plaintext.
std::string PaymentResultToJson(std::span<const uint8_t> main, const std::optional<std::span<const uint8_t>>& detail);
std::string AmountToJson(std::span<const uint8_t> payload);             // DFE105
std::string ReceiptStatusToJson(std::span<const uint8_t> payload);      // DFE109
std::string ReceiptIdToJson(std::span<const uint8_t> payload);          // DFE10A
std::string VatEntryToJson(std::span<const uint8_t> payload);           // DFE121
std::string SectionEntryToJson(std::span<const uint8_t> payload);       // DFE122
std::string PluEntryToJson(std::span<const uint8_t> payload);           // DFE123
std::string HeaderLineToJson(std::span<const uint8_t> payload);         // DFE124
std::string TypeValueEntryToJson(std::span<const uint8_t> payload);     // DFE125
std::string CurrencyEntryToJson(std::span<const uint8_t> payload);      // DFE126
std::string ReceiptLimitToJson(std::span<const uint8_t> payload);       // DFE127
std::string CashierEntryToJson(std::span<const uint8_t> payload);       // DFE131
std::string VersionInfoToJson(std::span<const uint8_t> payload);        // DFE163
std::string DailyFiscalDataToJson(std::span<const uint8_t> payload);    // DFE170, kinds 0x11 and 0x12
std::string FiscalReportEntryToJson(std::span<const uint8_t> payload);  // DFE170, kind 0x16

}  // namespace kv
