// The protocol's encoders and decoders by name (protocol_uncalled.h), held to
// known bytes and texts: each name must reach its own payload family.
#include "protocol_uncalled.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_cases.h"
#include "command_layouts.h"
#include "hex.h"

namespace {

using Encoder = kv::EncodeResult (*)(const char*, std::span<uint8_t>);
using Decoder = std::string (*)(std::span<const uint8_t>);

// The payload the encoder writes, in hex; "fault" when it refuses.
template <Encoder encode, std::size_t size>
std::string Encoded(const char* data)
{
    // The 0xAA fill makes any unwritten byte visible in the hex output.
    std::vector<uint8_t> payload(kv::kMaxRequestPayload, 0xAA);
    // Output is captured and then discarded so that the item list's printing does not reach the
    // test log.
    testing::internal::CaptureStdout();  // the item list prints its items
    const bool ok = encode(data, payload).ok();
    testing::internal::GetCapturedStdout();
    // Only the first size bytes are shown, the payload length of that encoder; a refusal shows as
    // "fault" instead.
    return ok ? kvtest::ToHex(payload.data(), size) : "fault";
}

template <Decoder decode>
std::string Decoded(const char* payloadHex)
{
    // Decoders are fed short payloads in these cases. The expected texts show that fields past the
    // given bytes come out as zero or empty, as in PluEntryToJson, where three bytes give only the
    // id.
    return decode(kvtest::Hex(payloadHex));
}

// The payload bytes in hex, or the JSON text.
const kvtest::CallCase<std::string, const char*> kUncalledCases[] = {
    {"SaleItemFromJson",
     [] { return Encoded<kv::SaleItemFromJson, 40>(R"({"descr":"ELMA","qty":1000,"price":250,"section":1,"plu":7})"); },
     "454C4D41000000000000000000000000000000000000000000000000100000000000025001000007"},
    {"PaymentFromJson",
     [] { return Encoded<kv::PaymentFromJson, 30>(R"({"descr":"NAKIT","amount":1000,"type":1,"index":2,"receipt id":3})"); },
     "4E414B495400000000000000000000000000000010000102000000000003"},
    {"AdjustmentFromJson",
     [] { return Encoded<kv::AdjustmentFromJson, 25>(R"({"descr":"IND","amount":50,"type":0,"index":1,"mode":1})"); },
     "494E4400000000000000000000000000000000000050000101"},
    {"OperationFromJson", [] { return Encoded<kv::OperationFromJson, 7>(R"({"operation":1})"); }, "01000000000000"},
    {"ItemVoidFromJson",
     [] { return Encoded<kv::ItemVoidFromJson, 37>(R"({"descr":"ELMA","qty":1000,"price":250,"section":1})"); },
     "454C4D41000000000000000000000000000000000000000000000000100000000000025001"},
    {"InfoReceiptFromJson",
     [] {
         // The strings sit at offsets 1, 17 and 39, zero-padded; param3 and param5 are BCD numbers
         // at 33 and 55.
         return Encoded<kv::InfoReceiptFromJson, 58>(
             R"({"type":1,"param1":"A","param2":"B","param3":3,"param4":"C","param5":5})");
     },
     "01410000000000000000000000000000004200000000000000000000000000000000000000000343000000000000000000000000000000000005"},
    {"ItemListFromJson",
     [] {
         // The count byte is followed by the 40-byte item, with its name at offset 1 and qty,
         // price, section and plu at 25 onward.
         return Encoded<kv::ItemListFromJson, 42>(
             R"({"item count":1,"0":{"descr":"ELMA","qty":1,"price":2,"section":3,"plu":4}})");
     },
     "01454C4D4100000000000000000000000000000000000000000000000000010000000000020300000400"},
    {"ReportPrintFromJson",
     [] { return Encoded<kv::ReportPrintFromJson, 25>(R"({"type":1,"param1":1,"param2":2,"param3":3,"param4":4})"); },
     "01000000000001000000000002000000000003000000000004"},
    {"EjReportPrintFromJson",
     [] {
         // Type and mode take the first two bytes, then each param fills six bytes of BCD.
         return Encoded<kv::EjReportPrintFromJson, 26>(
             R"({"type":1,"mode":0,"param1":1,"param2":2,"param3":3,"param4":4})");
     },
     "0100000000000001000000000002000000000003000000000004"},
    {"ReceiptDetailsRequestFromJson",
     [] { return Encoded<kv::ReceiptDetailsRequestFromJson, 8>(R"({"receiptId":4097,"blockNo":2})"); },
     "0000000040970002"},
    {"AmountToJson", [] { return Decoded<kv::AmountToJson>("00 00 00 00 12 34"); }, R"({"amount":1234})"},
    {"ReceiptStatusToJson", [] { return Decoded<kv::ReceiptStatusToJson>("01 02 00 00 00 00 10 00"); },
     R"({"receipt status":1,"itemCount":2,"totalLoan":1000})"},
    {"ReceiptIdToJson", [] { return Decoded<kv::ReceiptIdToJson>("00 00 00 00 40 97"); }, R"({"receipt id":4097})"},
    {"VatEntryToJson", [] { return Decoded<kv::VatEntryToJson>("02 18 00"); }, R"({"vatId":2,"vatRate":1800})"},
    {"ReceiptLimitToJson", [] { return Decoded<kv::ReceiptLimitToJson>("00 00 02 50 00 00"); }, R"({"limit":2500000})"},
    {"HeaderLineToJson", [] { return Decoded<kv::HeaderLineToJson>("03 41 42"); },
     R"({"lineNo":3,"descr":"AB","style":0})"},
    {"TypeValueEntryToJson", [] { return Decoded<kv::TypeValueEntryToJson>("04"); },
     R"({"type":4,"descr":"","value":0})"},
    {"CurrencyEntryToJson", [] { return Decoded<kv::CurrencyEntryToJson>("01 55 53 44"); },
     R"({"currencyId":1,"descr":"USD","rate":0})"},
    {"SectionEntryToJson", [] { return Decoded<kv::SectionEntryToJson>("05"); },
     R"({"sectionId":5,"descr":"","price":0,"vatId":0,"limit":0})"},
    {"PluEntryToJson", [] { return Decoded<kv::PluEntryToJson>("00 00 07"); },
     R"({"pluId":7,"descr":"","price":0,"sectionId":0,"vatId":0,"barcode":""})"},
    {"CashierEntryToJson", [] { return Decoded<kv::CashierEntryToJson>("02 41"); },
     R"({"cashierId":2,"descr":"A","password":"","isactive":0})"},
    {"VersionInfoToJson", [] { return Decoded<kv::VersionInfoToJson>("31 2E 30"); },
     R"({"version":"1.0","descr":""})"},
    {"PaymentResultToJson",
     [] { return kv::PaymentResultToJson(kvtest::Hex("02 00 00 00 00 00 50 00 00 00 00 40 97"), std::nullopt); },
     R"({"receipt status":2,"change":50,"receipt id":4097})"},
};

class Uncalled : public kvtest::CallCases<std::string, const char*> {};
KV_CALL_CASES(Protocol, Uncalled, kUncalledCases);

}  // namespace
