// Information receipts: the command 6 record of each kind, and the text
// checks before anything is sent.
#include <string>

#include "export_cases.h"

namespace {

using kvtest::Capture;
using kvtest::ExportTest;
using kvtest::kTerminal;
using kvtest::RefusalTest;

// Day, month and year, in that order: the Collection row expects this date sent as param5 311225,
// which is the day, the month and the last two digits of the year.
constexpr TFiscalReportDate kNewYearsEve{31, 12, 2025};
// Sixteen bytes is the widest tax number and serial the exports take. The refusal rows append one
// "Q" to reach 17, which is refused.
const std::string kSixteen = "ABCDEFGHIJKLMNOP";

// Each kind sends the InfoReceipt command with its own "type" from 1 to 5, and unused params go
// out as "" or 0. For an invoice, the serial and the number are joined into param2 ("XYZ" and
// 98765 give "XYZ98765") only while they fit. "ABCDEFGHIJKLMNÖ" already fills the field, because
// its Ö takes two UTF-8 bytes (14 + 2 = 16), so its number 7 is left off. Amounts go out in
// hundredths: 250.5 gives 25050.
const kvtest::ExportCase kInfoReceiptExports[] = {
    {"Invoice", [](const char* t) { return KV_bill_info_receipt(t, "1234567890", "XYZ", 98765); },
     kv::CommandType::InfoReceipt,
     R"({"type":1,"param1":"1234567890","param2":"XYZ98765","param3":0,"param4":"","param5":0})"},
    // The number falls beyond the field.
    {"InvoiceOfAFullSerial", [](const char* t) { return KV_bill_info_receipt(t, "1", kSixteen.c_str(), 42); },
     kv::CommandType::InfoReceipt,
     R"({"type":1,"param1":"1","param2":"ABCDEFGHIJKLMNOP","param3":0,"param4":"","param5":0})"},
    {"InvoiceOfAFullTurkishSerial", [](const char* t) { return KV_bill_info_receipt(t, "1", "ABCDEFGHIJKLMNÖ", 7); },
     kv::CommandType::InfoReceipt,
     R"({"type":1,"param1":"1","param2":"ABCDEFGHIJKLMNÖ","param3":0,"param4":"","param5":0})"},
    {"EInvoice", [](const char* t) { return KV_ebill_info_receipt(t, kSixteen.c_str(), 77); },
     kv::CommandType::InfoReceipt,
     R"({"type":2,"param1":"ABCDEFGHIJKLMNOP","param2":"","param3":77,"param4":"","param5":0})"},
    {"EArchive", [](const char* t) { return KV_earchive_info_receipt(t, "11111111111", 78); },
     kv::CommandType::InfoReceipt,
     R"({"type":3,"param1":"11111111111","param2":"","param3":78,"param4":"","param5":0})"},
    // The text is cut to 16 bytes, before the Ç that would not fit whole.
    {"Advance", [](const char* t) { return KV_advance_info_receipt(t, "11111111111", "AHMET YILMAZ KOÇAK", 250.5); },
     kv::CommandType::InfoReceipt,
     R"({"type":4,"param1":"11111111111","param2":"AHMET YILMAZ KO","param3":25050,"param4":"","param5":0})"},
    {"Collection",
     [](const char* t) {
         // 99.999 goes out as 10000, since 9999.9 hundredths round to the nearest whole. The third
         // text is cut to its first 16 bytes, "ABONE 1234567890".
         return KV_collection_info_receipt(t, "ELEKTRIK", "ABC", 99.999, "ABONE 123456789012345", &kNewYearsEve);
     },
     kv::CommandType::InfoReceipt,
     R"({"type":5,"param1":"ELEKTRIK","param2":"ABC","param3":10000,"param4":"ABONE 1234567890","param5":311225})"},
};
// Each row runs through every ExportTest check, and the row's name becomes the test's name.
KV_EXPORT_CASES(InfoReceipt, kInfoReceiptExports);

// The "\xC4" "1" literal is split in two because a hex escape would otherwise swallow the hex
// digit 1 that follows it. CollectionSerialOf17 passes no first text yet expects the serial-length
// code, so the serial is checked before the texts. 0.0 / 0.0 is a NaN amount.
const kvtest::RefusalCase kInfoReceiptRefusals[] = {
    {"TaxNumberOf17", [](const char* t) { return KV_bill_info_receipt(t, (kSixteen + "Q").c_str(), "A", 1); },
     KV_ERROR_TAXID_LENGTH},
    // The tax number is checked before the serial.
    {"NoTaxNumber", [](const char* t) { return KV_bill_info_receipt(t, nullptr, nullptr, 1); }, KV_ERROR_TAXID_LENGTH},
    {"SerialOf17", [](const char* t) { return KV_bill_info_receipt(t, "1", (kSixteen + "Q").c_str(), 1); },
     KV_ERROR_INVOICE_SERIAL_LENGTH},
    {"NoSerial", [](const char* t) { return KV_bill_info_receipt(t, "1", nullptr, 1); }, KV_ERROR_INVOICE_SERIAL_LENGTH},
    {"NegativeInvoiceNumber", [](const char* t) { return KV_bill_info_receipt(t, "1", "A", -1); }, -1},
    {"EInvoiceTaxNumberOf17", [](const char* t) { return KV_ebill_info_receipt(t, (kSixteen + "Q").c_str(), 1); },
     KV_ERROR_TAXID_LENGTH},
    {"EArchiveWithoutTaxNumber", [](const char* t) { return KV_earchive_info_receipt(t, nullptr, 1); },
     KV_ERROR_TAXID_LENGTH},
    {"NegativeEArchiveNumber", [](const char* t) { return KV_earchive_info_receipt(t, "1", -5); }, -1},
    {"AdvanceWithoutTaxNumber", [](const char* t) { return KV_advance_info_receipt(t, nullptr, "A", 1.0); },
     KV_ERROR_TAXID_LENGTH},
    {"AdvanceWithoutText", [](const char* t) { return KV_advance_info_receipt(t, "1", nullptr, 1.0); }, -1},
    {"NegativeAdvance", [](const char* t) { return KV_advance_info_receipt(t, "1", "A", -1.0); }, -1},
    {"CollectionSerialOf17",
     [](const char* t) { return KV_collection_info_receipt(t, nullptr, (kSixteen + "Q").c_str(), 1.0, nullptr, nullptr); },
     KV_ERROR_INVOICE_SERIAL_LENGTH},
    {"CollectionWithoutFirstText",
     [](const char* t) { return KV_collection_info_receipt(t, nullptr, "A", 1.0, "C", &kNewYearsEve); }, -1},
    {"CollectionWithoutThirdText",
     [](const char* t) { return KV_collection_info_receipt(t, "A", "A", 1.0, nullptr, &kNewYearsEve); }, -1},
    {"CollectionWithoutDate", [](const char* t) { return KV_collection_info_receipt(t, "A", "A", 1.0, "C", nullptr); },
     -1},
    {"CollectionOnTheThirtySecond",
     [](const char* t) {
         // Only the day, 32, differs from kNewYearsEve, so the day alone is what the export
         // refuses.
         static const TFiscalReportDate kBad{32, 12, 2025};
         return KV_collection_info_receipt(t, "A", "A", 1.0, "C", &kBad);
     },
     -1},
    {"CollectionOfNaN", [](const char* t) { return KV_collection_info_receipt(t, "A", "A", 0.0 / 0.0, "C", &kNewYearsEve); },
     -1},
    {"TaxNumberNotUtf8", [](const char* t) { return KV_bill_info_receipt(t, "1\xFF", "A", 1); }, KV_ERROR_JSON_PARSE},
    {"EArchiveTaxNumberNotUtf8", [](const char* t) { return KV_earchive_info_receipt(t, "\xC4" "1", 1); },
     KV_ERROR_JSON_PARSE},
    {"AdvanceTextNotUtf8", [](const char* t) { return KV_advance_info_receipt(t, "1", "\xFF", 1.0); },
     KV_ERROR_JSON_PARSE},
    {"CollectionThirdTextNotUtf8",
     [](const char* t) { return KV_collection_info_receipt(t, "A", "A", 1.0, "\xFF", &kNewYearsEve); },
     KV_ERROR_JSON_PARSE},
};
// Each row must return its expected code with no command sent.
KV_REFUSAL_CASES(InfoReceipt, kInfoReceiptRefusals);

// The fixture starts the service in its constructor, so every test below begins with the paired
// terminal ready to take commands.
class InfoReceiptTest : public kvtest::EasyTest {
protected:
    InfoReceiptTest() { StartWith(); }
};

TEST_F(InfoReceiptTest, OnlyTheInvoicePrintsItsRawReply)
{
    // A reply with status 4 and a Turkish response; both exports turn that status into
    // KV_ERROR_ORDERING.
    constexpr const char* kOpen = R"({"terminal Seri no":"QR0000000001","status":4,"response":"Sıralama hatası"})";
    // One reply for each of the two calls, taken in the order the calls are made.
    transport->replies.push_back(kOpen);
    transport->replies.push_back(kOpen);
    int invoice = 0, eInvoice = 0;
    const kvtest::Printed printed = Capture([&] {
        invoice = KV_bill_info_receipt(kTerminal, "1", "A", 1);
        eInvoice = KV_ebill_info_receipt(kTerminal, "1", 1);
    });
    EXPECT_EQ(invoice, KV_ERROR_ORDERING);
    EXPECT_EQ(eInvoice, KV_ERROR_ORDERING);
    // Only the invoice's raw reply appears, so the e-invoice call printed nothing.
    EXPECT_EQ(printed.out, std::string("KV_bill_info_receipt JSON RESPONSE: ") + kOpen + "\n");
}

}  // namespace
