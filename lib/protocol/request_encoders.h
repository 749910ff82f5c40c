// Turns the "data" object of a device command into the plain payload bytes
// that the exchange encrypts and sends.
#pragma once

#include <cstdint>
#include <span>

#include <rapidjson/document.h>

#include "payload_layout.h"

namespace kv {

// Fills out[0 .. payload length of the type) from `data` (the request's
// "data" member, or nullptr when the request has none); `out` must hold at
// least that many bytes (kMaxRequestPayload fits every type). Types without a
// payload succeed without reading `data`. Any fault means: send nothing.
// Texts are taken as the bytes they are (the request was converted to
// ISO-8859-9 before parsing) and cut to their field width.
EncodeResult EncodeRequestPayload(uint32_t commandType, const rapidjson::Value* data, std::span<uint8_t> out);

// The same from the JSON text of "data" (ISO-8859-9 strings), one name per
// payload family; a text that does not parse as an object is NoData.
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

}  // namespace kv
