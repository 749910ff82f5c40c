// The register's tables: the records sent, the checks before anything is
// sent, and the replies read into the caller's records and their integer
// variants.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "export_cases.h"

namespace {

using kvtest::Capture;
using kvtest::ExportTest;
using kvtest::kTerminal;
using kvtest::RefusalTest;

// Output records live at namespace scope because the case lambdas capture nothing and so can reach
// only globals.
TSectionTable section;
sections_table sections;
cs_section_entry csSection;
cs_sections_table csSections;
vats_table vats;
cs_vats_table csVats;
TCurrencyTable currency;
cs_currency_entry csCurrency;
THeaderInfo header;
plu_entry plu;
cs_plu_entry csPlu;
double number;

// Non-finite values for the refusal rows: prices, limits and rates must be finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 33 bytes of text, long enough to be refused as a header line.
constexpr const char* k33Bytes = "123456789012345678901234567890123";

// Each row names the call, the command it must send and the JSON body. Amounts go out as integers:
// a price of 12.345 becomes 1235 and a limit of 100.0 becomes 10000, in hundredths; a VAT rate of
// 18.0 becomes 1800; a currency rate of 32.56789 becomes 325679, in ten-thousandths. Names are cut
// to 16 bytes, so ABCDEFGHIJKLMNOPQRST goes as its first sixteen, and a shorter currency name is
// padded with spaces to 16. Reads send only the id, under a lower-case key.
const kvtest::ExportCase kTableExports[] = {
    {"SetSection", [](const char* t) { return KV_set_section_table(t, "ABCDEFGHIJKLMNOPQRST", 2, 12.345, 1, 100.0); },
     kv::CommandType::DefineSection,
     R"({"sectionId":2,"descr":"ABCDEFGHIJKLMNOP","price":1235,"vatId":1,"limit":10000})"},
    {"GetSection", [](const char* t) { return KV_get_section_entry(t, 2, &section); }, kv::CommandType::ReadSection,
     R"({"sectionid":2})"},
    {"GetSections", [](const char* t) { return KV_get_sections_table(t, &sections); }, kv::CommandType::ReadAllSections,
     "", 10000, 4096},
    {"CsGetSection", [](const char* t) { return CS_KV_get_section_table(t, 3, &csSection); },
     kv::CommandType::ReadSection, R"({"sectionid":3})"},
    {"CsGetSections", [](const char* t) { return CS_KV_get_sections_table(t, &csSections); },
     kv::CommandType::ReadAllSections, "", 10000, 4096},
    {"SetVat", [](const char* t) { return KV_set_vat_table(t, 1, 18.0); }, kv::CommandType::DefineVat,
     R"({"vatId":1,"vatRate":1800})"},
    {"GetVat", [](const char* t) { return KV_get_vat_rate(t, 4, &number); }, kv::CommandType::ReadVat,
     R"({"vatid":4})"},
    {"GetVats", [](const char* t) { return KV_get_vats_table(t, &vats); }, kv::CommandType::ReadAllVats, ""},
    {"CsGetVats", [](const char* t) { return CS_KV_get_vats_table(t, &csVats); }, kv::CommandType::ReadAllVats, ""},
    {"SetCurrency", [](const char* t) { return KV_set_currency_table(t, 2, "USD", 32.56789); },
     kv::CommandType::DefineCurrency, R"({"currencyId":2,"descr":"USD             ","rate":325679})"},
    {"SetCurrencyOfALongName", [](const char* t) { return KV_set_currency_table(t, 3, "AVUSTRALYA DOLARI", 20.0); },
     kv::CommandType::DefineCurrency, R"({"currencyId":3,"descr":"AVUSTRALYA DOLAR","rate":200000})"},
    {"GetCurrency", [](const char* t) { return KV_get_currency_table(t, 2, &currency); }, kv::CommandType::ReadCurrency,
     R"({"currencyid":2})"},
    {"CsGetCurrency", [](const char* t) { return CS_KV_get_currency_table(t, 2, &csCurrency); },
     kv::CommandType::ReadCurrency, R"({"currencyid":2})"},
    {"GetAllCurrencies",
     [](const char* t) {
         // Reading all currencies opens with a read of currency 1; the table pointer and count are
         // locals the lambda owns.
         TCurrencyTable* table = nullptr;
         int count = 0;
         return KV_get_all_currency_tables(t, &table, &count);
     },
     kv::CommandType::ReadCurrency, R"({"currencyid":1})"},
    {"GetReceiptLimit", [](const char* t) { return KV_get_receipt_limit(t, &number); },
     kv::CommandType::ReadReceiptLimit, "{}"},
    {"SetReceiptLimitRounds", [](const char* t) { return KV_set_receipt_limit(t, 19.99); },
     kv::CommandType::SetReceiptLimit, R"({"limit":1999})"},
    {"SetReceiptLimit", [](const char* t) { return KV_set_receipt_limit(t, 987.5); }, kv::CommandType::SetReceiptLimit,
     R"({"limit":98750})"},
    {"CsSetReceiptLimit", [](const char* t) { return CS_KV_set_receipt_limit(t, 98765); },
     kv::CommandType::SetReceiptLimit, R"({"limit":98765})"},
    {"GetHeader", [](const char* t) { return KV_get_header_line(t, 3, &header); }, kv::CommandType::ReadHeaderLine,
     R"({"lineno":3})"},
    {"SetHeaderLineZero", [](const char* t) { return KV_set_header_line(t, 0, "MERKEZ ŞUBE", HEADER_STYLE_BOLD); },
     kv::CommandType::SetHeaderLine, R"({"lineNo":0,"descr":"MERKEZ ŞUBE","style":3})"},
    {"GetPlu", [](const char* t) { return KV_get_plu_entry(t, 5, &plu); }, kv::CommandType::ReadPlu, R"({"pluid":5})"},
    {"CsGetPlu", [](const char* t) { return CS_KV_get_plu_entry(t, 5, &csPlu); }, kv::CommandType::ReadPlu,
     R"({"pluid":5})"},
};
KV_EXPORT_CASES(Tables, kTableExports);

const kvtest::RefusalCase kTableRefusals[] = {
    {"SectionOfNegativePrice", [](const char* t) { return KV_set_section_table(t, "A", 1, -1.0, 1, 0.0); }, -1},
    {"SectionOfInfinitePrice", [](const char* t) { return KV_set_section_table(t, "A", 1, kInf, 1, 0.0); }, -1},
    {"SectionOfNaNLimit", [](const char* t) { return KV_set_section_table(t, "A", 1, 1.0, 1, kNaN); }, -1},
    {"NegativeSection", [](const char* t) { return KV_set_section_table(t, "A", -1, 1.0, 1, 0.0); }, -1},
    {"NegativeVatOfSection", [](const char* t) { return KV_set_section_table(t, "A", 1, 1.0, -2, 0.0); }, -1},
    {"NegativeVatRate", [](const char* t) { return KV_set_vat_table(t, 1, -18.0); }, -1},
    {"VatRateOutOfRange", [](const char* t) { return KV_set_vat_table(t, 1, 3e7); }, -1},
    {"TheLira", [](const char* t) { return KV_set_currency_table(t, CURRENCY_TL, "TL", 1.0); }, -1},
    {"NegativeCurrency", [](const char* t) { return KV_set_currency_table(t, -1, "X", 1.0); }, -1},
    {"CurrencyOfNaNRate", [](const char* t) { return KV_set_currency_table(t, 1, "X", kNaN); }, -1},
    {"NegativeReceiptLimit", [](const char* t) { return KV_set_receipt_limit(t, -1.0); }, -1},
    {"ReceiptLimitOutOfRange", [](const char* t) { return KV_set_receipt_limit(t, 3e7); }, -1},
    {"NegativeReceiptLimitInHundredths", [](const char* t) { return CS_KV_set_receipt_limit(t, -5); }, -1},
    {"HeaderOf33Bytes", [](const char* t) { return KV_set_header_line(t, 1, k33Bytes, 1); },
     KV_ERROR_HEADER_LINE_LENGTH},
    {"HeaderWithoutText", [](const char* t) { return KV_set_header_line(t, 1, nullptr, 1); },
     KV_ERROR_HEADER_LINE_LENGTH},
    {"HeaderLineNine", [](const char* t) { return KV_set_header_line(t, 9, "A", 1); }, KV_ERROR_HEADER_LINE_NO},
    {"HeaderTextCheckedFirst", [](const char* t) { return KV_set_header_line(t, 9, k33Bytes, 1); },
     KV_ERROR_HEADER_LINE_LENGTH},
    {"NegativeSectionToRead", [](const char* t) { return KV_get_section_entry(t, -1, &section); }, -1},
    {"NoSectionRecord", [](const char* t) { return KV_get_section_entry(t, 1, nullptr); }, -1},
    {"NoSectionsRecord", [](const char* t) { return KV_get_sections_table(t, nullptr); }, -1},
    {"NoCsSectionRecord", [](const char* t) { return CS_KV_get_section_table(t, 1, nullptr); }, -1},
    {"NoCsSectionsRecord", [](const char* t) { return CS_KV_get_sections_table(t, nullptr); }, -1},
    {"NoVatRate", [](const char* t) { return KV_get_vat_rate(t, 1, nullptr); }, -1},
    {"NoVatsRecord", [](const char* t) { return KV_get_vats_table(t, nullptr); }, -1},
    {"NoCsVatsRecord", [](const char* t) { return CS_KV_get_vats_table(t, nullptr); }, -1},
    {"NoCurrencyRecord", [](const char* t) { return KV_get_currency_table(t, 1, nullptr); }, -1},
    {"NoCsCurrencyRecord", [](const char* t) { return CS_KV_get_currency_table(t, 1, nullptr); }, -1},
    {"NoCurrencyTable", [](const char* t) { return KV_get_all_currency_tables(t, nullptr, nullptr); }, -1},
    {"NoReceiptLimit", [](const char* t) { return KV_get_receipt_limit(t, nullptr); }, -1},
    {"NoHeaderRecord", [](const char* t) { return KV_get_header_line(t, 1, nullptr); }, -1},
    {"NoPluRecord", [](const char* t) { return KV_get_plu_entry(t, 1, nullptr); }, -1},
    {"NoCsPluRecord", [](const char* t) { return CS_KV_get_plu_entry(t, 1, nullptr); }, -1},
    {"SectionNameNotUtf8", [](const char* t) { return KV_set_section_table(t, "MANAV\xFF", 1, 1.0, 1, 0.0); },
     KV_ERROR_JSON_PARSE},
    {"CurrencyNameNotUtf8", [](const char* t) { return KV_set_currency_table(t, 1, "DO\xC4LAR", 1.0); },
     KV_ERROR_JSON_PARSE},
    {"HeaderNotUtf8", [](const char* t) { return KV_set_header_line(t, 1, "\xDD" "STANBUL", 1); }, KV_ERROR_JSON_PARSE},
};
KV_REFUSAL_CASES(Tables, kTableRefusals);

// Wraps the members into a success reply carrying the terminal number, status 0 and response OK.
std::string Ok(const std::string& members)
{
    return "{" + members + R"(,"terminal Seri no":"QR0000000001","status":0,"response":"OK"})";
}

// A reply with status 1, which the readers treat as a refusal.
constexpr const char* kRefused = R"({"terminal Seri no":"QR0000000001","status":1,"response":"Genel hata"})";

// Builds a reply listing count sections with ids from 1. Each description is 34 bytes, two more
// than the 32 the record is read back with; each price is 1250 and the VAT id is i % 4 + 1, so
// section 3 gets VAT 4.
std::string SectionList(int count)
{
    std::string list;
    for (int i = 1; i <= count; ++i) {
        list += (i > 1 ? "," : "") + std::string(R"({"sectionId":)") + std::to_string(i) +
                R"(,"descr":"KISIM NUMARASI OTUZ IKI KARAKTER )" + std::to_string(i) +
                R"(","price":1250,"vatid":)" + std::to_string(i % 4 + 1) + R"(,"limit":99999})";
    }
    // sectionCount states the count asked for, which may exceed what a table holds.
    return Ok(R"("sectionCount":)" + std::to_string(count) + R"(,"Sections":[)" + list + "]");
}

class TablesTest : public kvtest::EasyTest {
protected:
    // Every test here starts the service first, so commands reach the fake transport.
    TablesTest() { StartWith(); }
};

// The wire value 1800 is divided by 100 to give 18.0 percent.
TEST_F(TablesTest, AVatRateComesInPercent)
{
    transport->replies.push_back(Ok(R"("vatId":1,"vatRate":1800)"));
    double rate = 0;
    EXPECT_EQ(Quietly([&] { return KV_get_vat_rate(kTerminal, 1, &rate); }), 0);
    EXPECT_DOUBLE_EQ(rate, 18.0);
}

TEST_F(TablesTest, IntegerSectionsFillTheirCountAndLeaveTheRestZero)
{
    transport->replies.push_back(SectionList(3));
    // The fill shows which entries the read writes: the three listed and zeros for the rest.
    std::memset(&csSections, 0x5A, sizeof csSections);
    EXPECT_EQ(Quietly([] { return CS_KV_get_sections_table(kTerminal, &csSections); }), 0);
    EXPECT_EQ(csSections.count, 3);
    // The first 32 bytes hold the description cut short, so it is compared by length, not as a
    // terminated string.
    EXPECT_EQ(std::string(csSections.sections[2].descr, 32), "KISIM NUMARASI OTUZ IKI KARAKTER");
    EXPECT_EQ(csSections.sections[2].id, 3);
    EXPECT_EQ(csSections.sections[2].price, 1250);
    EXPECT_EQ(csSections.sections[2].vat_id, 4);
    EXPECT_EQ(csSections.sections[2].limit, 99999);
    // Entries 3 to 7, past the count, must be zeroed rather than left with the fill.
    for (int i = 3; i < 8; ++i)
        EXPECT_TRUE(kvtest::AllZero(csSections.sections[i])) << i;
}

// A reply of 12 sections fills the 8 entries a table holds and reports 8; the eighth price of 1250
// hundredths reads back as 12.5. The integer form caps the same way.
TEST_F(TablesTest, ATableNeverCountsMoreEntriesThanItHolds)
{
    transport->replies.push_back(SectionList(12));
    EXPECT_EQ(Quietly([] { return KV_get_sections_table(kTerminal, &sections); }), 0);
    EXPECT_EQ(sections.count, 8);
    EXPECT_DOUBLE_EQ(kvtest::Read(sections.sections[7].price), 12.5);
    transport->replies.push_back(SectionList(12));
    EXPECT_EQ(Quietly([] { return CS_KV_get_sections_table(kTerminal, &csSections); }), 0);
    EXPECT_EQ(csSections.count, 8);
}

// Reading all currencies asks ids 1 to 7 in turn, one reply each; refused ids are skipped and the
// ones read are packed from the start, so USD lands at 0 and id 5 at 1, with 345000 read as 34.5.
TEST_F(TablesTest, AllCurrenciesArePackedInIdOrder)
{
    for (int id = 1; id <= 7; ++id) {
        transport->replies.push_back(id == 2   ? Ok(R"("currencyId":2,"descr":"USD","rate":325679)")
                                     : id == 5 ? Ok(R"("currencyId":5,"descr":"EUR","rate":345000)")
                                               : std::string(kRefused));
    }
    TCurrencyTable* table = nullptr;
    int count = -1;
    EXPECT_EQ(Quietly([&] { return KV_get_all_currency_tables(kTerminal, &table, &count); }), 0);
    EXPECT_EQ(transport->commands.size(), 7u);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(table[0].descr, "USD");
    EXPECT_EQ(table[1].id, 5);
    EXPECT_DOUBLE_EQ(kvtest::Read(table[1].rate), 34.5);
}

// A refused read leaves the caller's record as it was, fill included; the integer form of a good
// read keeps the wire rate 325679 unscaled.
TEST_F(TablesTest, ACurrencyIsClearedOnlyWhenItWasRead)
{
    std::memset(&currency, 0x5A, sizeof currency);
    transport->replies.push_back(kRefused);
    EXPECT_EQ(Quietly([] { return KV_get_currency_table(kTerminal, 2, &currency); }), -1);
    EXPECT_EQ(currency.id, 0x5A5A5A5A);
    transport->replies.push_back(Ok(R"("currencyId":2,"descr":"USD","rate":325679)"));
    EXPECT_EQ(Quietly([] { return CS_KV_get_currency_table(kTerminal, 2, &csCurrency); }), 0);
    EXPECT_STREQ(csCurrency.descr, "USD");
    EXPECT_EQ(csCurrency.rate, 325679);
}

// The getter returns what parsing returned: 0 with 2500000 read as 25000.0, -1 on a refusal, 1 on
// an empty reply and -1 when the limit member is missing.
TEST_F(TablesTest, TheReceiptLimitGetterPassesTheParsersResultOn)
{
    double limit = 0;
    transport->replies.push_back(Ok(R"("limit":2500000)"));
    EXPECT_EQ(Quietly([&] { return KV_get_receipt_limit(kTerminal, &limit); }), 0);
    EXPECT_DOUBLE_EQ(limit, 25000.0);
    transport->replies.push_back(kRefused);
    EXPECT_EQ(Quietly([&] { return KV_get_receipt_limit(kTerminal, &limit); }), -1);
    transport->replies.push_back(kvtest::kEmptyReply);
    EXPECT_EQ(Quietly([&] { return KV_get_receipt_limit(kTerminal, &limit); }), 1);
    transport->replies.push_back(Ok(R"("other":1)"));
    EXPECT_EQ(Quietly([&] { return KV_get_receipt_limit(kTerminal, &limit); }), -1);
}

// The integer form keeps the price 1250 as sent; a refused read clears the whole record to zeros,
// unlike the currency read above.
TEST_F(TablesTest, APluEntryInIntegers)
{
    std::memset(&csPlu, 0x5A, sizeof csPlu);
    transport->replies.push_back(
        Ok(R"("pluId":5,"descr":"EKMEK","price":1250,"sectionId":1,"vatId":1,"barcode":"8690000000011")"));
    EXPECT_EQ(Quietly([] { return CS_KV_get_plu_entry(kTerminal, 5, &csPlu); }), 0);
    EXPECT_STREQ(csPlu.descr, "EKMEK");
    EXPECT_EQ(csPlu.price, 1250);
    EXPECT_EQ(csPlu.section_id, 1);
    EXPECT_STREQ(csPlu.barcode, "8690000000011");
    transport->replies.push_back(kRefused);
    EXPECT_EQ(Quietly([] { return CS_KV_get_plu_entry(kTerminal, 5, &csPlu); }), -1);
    EXPECT_TRUE(kvtest::AllZero(csPlu));
}

// A name and barcode of exactly 16 bytes fill their fields with no terminator inside them, in both
// forms.
TEST_F(TablesTest, APluNameAndBarcodeOfSixteenBytesFillTheirFields)
{
    constexpr const char* kSixteen = "ÇAVDAR EKMEĞİ";  // 16 bytes: Ç, Ğ and İ take two each
    const std::string reply =
        Ok(R"("pluId":7,"descr":")" + std::string(kSixteen) + R"(","price":450,"sectionId":2,"vatId":1,)"
           R"("barcode":"8690000000000071")");
    std::memset(&plu, 0x5A, sizeof plu);
    transport->replies.push_back(reply);
    EXPECT_EQ(Quietly([] { return KV_get_plu_entry(kTerminal, 7, &plu); }), 0);
    EXPECT_EQ(std::string(plu.descr, 16), kSixteen);
    EXPECT_EQ(std::string(plu.barcode, 16), "8690000000000071");
    EXPECT_EQ(plu.plu_id, 7);
    transport->replies.push_back(reply);
    EXPECT_EQ(Quietly([] { return CS_KV_get_plu_entry(kTerminal, 7, &csPlu); }), 0);
    EXPECT_EQ(std::string(csPlu.descr, 16), kSixteen);
    EXPECT_EQ(std::string(csPlu.barcode, 16), "8690000000000071");
    // A shorter name leaves no byte of what the caller's record held.
    std::memset(&plu, 0x5A, sizeof plu);
    transport->replies.push_back(Ok(R"("pluId":1,"descr":"EKMEK","price":1000,"sectionId":3,"barcode":"1")"));
    EXPECT_EQ(Quietly([] { return KV_get_plu_entry(kTerminal, 1, &plu); }), 0);
    // EKMEK is followed by 11 zero bytes, so none of the fill survives anywhere in the field.
    EXPECT_EQ(std::string(plu.descr, 16), std::string("EKMEK") + std::string(11, '\0'));
}

// The wait starts at 120 seconds; negative and too large values are refused with -1 and leave the
// previous 30 in place.
TEST_F(TablesTest, ThePaymentWaitIsKeptInSecondsAndPaymentsUseIt)
{
    EXPECT_EQ(KV_get_payment_timeout(), 120);
    EXPECT_EQ(KV_set_payment_timeout(30), 0);
    EXPECT_EQ(KV_get_payment_timeout(), 30);
    EXPECT_EQ(KV_set_payment_timeout(-1), -1);
    EXPECT_EQ(KV_set_payment_timeout(4294968), -1);
    EXPECT_EQ(KV_get_payment_timeout(), 30);
}

}  // namespace
