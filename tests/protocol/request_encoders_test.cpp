// "data" object -> request payload bytes, for every command type with a
// payload, and the requests that must be refused rather than sent.
#include "request_encoders.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

#include "command_layouts.h"
#include "command_table.h"
#include "hex.h"
#include "protocol_uncalled.h"

namespace {

using kv::CommandType;
using kv::EncodeFault;
using kvtest::Hex;
using kvtest::ToHex;

// One run of expected payload bytes, written as hex text and placed at a byte offset; bytes that
// no chunk covers are expected to be zero.
struct Chunk {
    std::size_t offset;
    std::string hex;
};

// One row of the parameterised encode check: the command type, the "data" text to encode, and the
// chunks that together describe the whole payload.
struct EncodeCase {
    const char* name;
    CommandType type;
    std::string data;  // JSON text of "data"; empty: the request has no "data"
    std::vector<Chunk> expected;  // the payload: these bytes, zeros elsewhere
};

// Returns n copies of c; the logo cases use it to pad hex text to an exact length.
std::string Digits(std::size_t n, char c = '0')
{
    return std::string(n, c);
}

// Builds sale item JSON with its five members in a fixed order. The text in descr is inserted
// without escaping, so it must not hold a quote or backslash. For example, SaleItem("A",1,2,3,4)
// gives {"descr":"A","qty":1,"price":2,"section":3,"plu":4}.
std::string SaleItem(const char* descr, int qty, int price, int section, int plu)
{
    return std::string(R"({"descr":")") + descr + R"(","qty":)" + std::to_string(qty) +
           R"(,"price":)" + std::to_string(price) + R"(,"section":)" + std::to_string(section) +
           R"(,"plu":)" + std::to_string(plu) + "}";
}

// Sets "item count" to count but writes only the first listed items, keyed "0", "1" and so on,
// each with qty 10000, price k+1, section 1 and plu 0. Letting count and listed differ builds the
// cases with a missing item and with surplus items: ItemList(2,1) claims two items but holds only
// "0".
std::string ItemList(int count, int listed)
{
    std::string text = R"({"item count":)" + std::to_string(count);
    for (int k = 0; k < listed; ++k)
        text += ",\"" + std::to_string(k) + "\":" + SaleItem("A", 10000, k + 1, 1, 0);
    return text + "}";
}

// Wraps hexText as the "data" member of a logo request with fixed status, location, width and
// height. The cases accept exactly 3600 hex characters and refuse 3598 and 3602.
std::string Logo(const std::string& hexText)
{
    return R"({"status":1,"location":0,"width":384,"height":100,"data":")" + hexText + "\"}";
}

// Fills the buffer with 0xAA so that any byte the encoder leaves unwritten shows up as AA instead
// of passing as a zero. An empty data string is passed as nullptr, which models a request with no
// "data" member. The result is then cut to the command's payload length, so the comparison sees
// only the payload.
kv::EncodeResult Encode(CommandType type, const std::string& data, std::vector<uint8_t>& payload)
{
    payload.assign(kv::kMaxRequestPayload, 0xAA);  // stale bytes the encoder must clear
    kv::JsonDocument document;
    if (!data.empty())
        document.Parse(data.c_str());
    // Catches malformed JSON in the case tables, so a broken row is not mistaken for encoder
    // behaviour.
    EXPECT_FALSE(document.HasParseError()) << data;
    const kv::EncodeResult result =
        kv::EncodeRequestPayload(kv::ToUnderlying(type), data.empty() ? nullptr : &document, payload);
    const kv::CommandInfo* command = kv::FindCommand(kv::ToUnderlying(type));
    // When no command is found for the type, the payload is cut to nothing.
    payload.resize(command ? command->payloadLength : 0);
    return result;
}

// Numbers are written as packed BCD, right-aligned in a fixed width. For example, qty 15000
// becomes 00 00 00 01 50 00 and price 250 becomes 00 00 00 00 02 50. Text is copied byte for byte,
// zero-padded, and cut at its width: a 30-letter name keeps only its first 24 bytes. In the logo
// rows the hex text starts at offset 10, so its 1800 bytes end at 1810, and the last two sit at
// 1808.
const EncodeCase kEncodeCases[] = {
    {"SaleItem", CommandType::SellItem, SaleItem("ELMA", 15000, 250, 1, 0),
     {{0, "45 4C 4D 41"}, {24, "00 00 00 01 50 00"}, {30, "00 00 00 00 02 50"}, {36, "01"}}},
    {"SaleItemFullWidthName", CommandType::SellItem, SaleItem("ABCDEFGHIJKLMNOPQRSTUVWX", 1, 1, 8, 999999),
     {{0, "4142434445464748494A4B4C4D4E4F505152535455565758"}, {29, "01"}, {35, "01"}, {36, "08 99 99 99"}}},
    {"SaleItemLongNameIsCut", CommandType::SellItem, SaleItem("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 1, 1, 1, 1),
     {{0, "4142434445464748494A4B4C4D4E4F505152535455565758"}, {29, "01"}, {35, "01"}, {36, "01 00 00 01"}}},
    {"TurkishLettersArriveAsLatin5", CommandType::SellItem, SaleItem("\xDE" "EKER", 0, 0, 0, 0),
     {{0, "DE 45 4B 45 52"}}},
    {"Payment", CommandType::Payment, R"({"descr":"NAKIT","amount":1000,"type":1,"index":0,"receipt id":7})",
     {{0, "4E 41 4B 49 54"}, {16, "00 00 00 00 10 00"}, {22, "01 00"}, {24, "00 00 00 00 00 07"}}},
    {"Adjustment", CommandType::ReceiptAdjustment, R"({"descr":"IND","amount":500,"type":2,"index":1,"mode":1})",
     {{0, "49 4E 44"}, {16, "00 00 00 00 05 00"}, {22, "02 01 01"}}},
    {"Subtotal", CommandType::Subtotal, R"({"operation":1})", {{0, "01"}}},
    {"ItemVoid", CommandType::VoidItem, R"({"descr":"X","qty":10000,"price":199,"section":8})",
     {{0, "58"}, {24, "00 00 00 01 00 00"}, {30, "00 00 00 00 01 99"}, {36, "08"}}},
    {"InfoReceipt", CommandType::InfoReceipt,
     R"({"type":4,"param1":"AB","param2":"CD","param3":123456,"param4":"EF","param5":42})",
     {{0, "04 41 42"}, {17, "43 44"}, {33, "00 00 00 12 34 56 45 46"}, {55, "00 00 42"}}},
    {"ItemListOfTwo", CommandType::SellItemList, ItemList(2, 2),
     {{0, "02 41"}, {25, "00 00 00 01 00 00 00 00 00 00 00 01 01"},
      {41, "41"}, {65, "00 00 00 01 00 00 00 00 00 00 00 02 01"}}},
    {"ItemListOfThirty", CommandType::SellItemList, ItemList(30, 30),
     [] {
         // The count byte is also BCD, so 30 is written as 0x30. Each item takes 40 bytes from
         // offset 1: its name begins at 1+40k and its qty/price/section run at 25+40k.
         std::vector<Chunk> chunks{{0, "30"}};
         for (int k = 0; k < 30; ++k) {
             char price[8];
             // k+1 is at most 30, so "%02d" gives two decimal digits. Read as hex, these are the
             // single packed BCD byte of the price.
             std::snprintf(price, sizeof price, "%02d", k + 1);
             chunks.push_back({1u + 40u * k, "41"});
             chunks.push_back({25u + 40u * k, std::string("00 00 00 01 00 00 00 00 00 00 00 ") + price + " 01"});
         }
         return chunks;
     }()},
    {"ItemListEmpty", CommandType::SellItemList, R"({"item count":0})", {}},
    {"ItemListIgnoresItemsPastCount", CommandType::SellItemList, ItemList(1, 3),
     {{0, "01 41"}, {25, "00 00 00 01 00 00 00 00 00 00 00 01 01"}}},
    {"ReceiptStatus", CommandType::ReceiptStatus, R"({"receipt id":1234})", {{0, "00 00 00 00 12 34"}}},
    {"ReportPrint", CommandType::XOrZReport, R"({"type":1,"param1":1,"param2":2,"param3":3,"param4":4})",
     {{0, "01"}, {6, "01"}, {12, "02"}, {18, "03"}, {24, "04"}}},
    {"EjReportPrint", CommandType::EjReport, R"({"type":2,"mode":1,"param1":11,"param2":12,"param3":13,"param4":14})",
     {{0, "02 01"}, {7, "11"}, {13, "12"}, {19, "13"}, {25, "14"}}},
    {"FiscalReport", CommandType::FiscalMemoryReport, R"({"type":2,"param1":10117,"param2":311217})",
     {{0, "02 00 00 00 01 01 17 00 00 00 31 12 17"}}},
    {"DefineVat", CommandType::DefineVat, R"({"vatId":2,"vatRate":1800})", {{0, "02 18 00"}}},
    {"DefineVatLargestRate", CommandType::DefineVat, R"({"vatId":99,"vatRate":9999})", {{0, "99 99 99"}}},
    {"DefineSection", CommandType::DefineSection,
     R"({"sectionId":3,"descr":"GIDA","price":0,"vatId":1,"limit":100000})",
     {{0, "03 47 49 44 41"}, {23, "01 00 00 00 10 00 00"}}},
    {"DefinePlu", CommandType::DefinePlu,
     R"({"pluId":123,"descr":"SUT","price":1250,"sectionId":2,"unit":1,"barcode":"8690000000001"})",
     {{0, "00 01 23 53 55 54"}, {19, "00 00 00 00 12 50 02 00 00 00 01"}, {30, "38 36 39 30 30 30 30 30 30 30 30 30 31"}}},
    {"HeaderLine", CommandType::SetHeaderLine, R"({"lineNo":1,"descr":"MAGAZA","style":2})",
     {{0, "01 4D 41 47 41 5A 41"}, {33, "02"}}},
    {"TypeValue", CommandType::DefineTypeValue, R"({"type":1,"descr":"A","value":99})",
     {{0, "01 41"}, {17, "00 00 00 00 00 99"}}},
    {"Currency", CommandType::DefineCurrency, R"({"currencyId":1,"descr":"USD","rate":325000})",
     {{0, "01 55 53 44"}, {17, "00 00 00 32 50 00"}}},
    {"ReceiptLimit", CommandType::SetReceiptLimit, R"({"limit":100000})", {{0, "00 00 00 10 00 00"}}},
    {"Cashier", CommandType::DefineCashier, R"({"cashierId":5,"descr":"AYSE","password":"1234","isactive":1})",
     {{0, "05 41 59 53 45"}, {17, "31 32 33 34 01"}}},
    {"DateAndTime", CommandType::SetDateTime, R"({"date":150617,"time":1430})", {{0, "15 06 17 14 30"}}},
    {"ReadVat", CommandType::ReadVat, R"({"vatid":1})", {{0, "01"}}},
    {"ReadSection", CommandType::ReadSection, R"({"sectionid":2})", {{0, "02"}}},
    {"ReadPlu", CommandType::ReadPlu, R"({"pluid":123})", {{0, "00 01 23"}}},
    {"ReadHeaderLine", CommandType::ReadHeaderLine, R"({"lineno":3})", {{0, "03"}}},
    {"ReadTypeValue", CommandType::ReadTypeValue, R"({"type":4})", {{0, "04"}}},
    {"ReadCurrency", CommandType::ReadCurrency, R"({"currencyid":1})", {{0, "01"}}},
    {"ReadCashier", CommandType::ReadCashier, R"({"cashierid":5})", {{0, "05"}}},
    {"DataQuery", CommandType::DataQuery, R"({"index":11,"param1":0,"param2":5,"param3":0,"param4":0})",
     {{0, "11"}, {12, "05"}}},
    {"ChangePassword", CommandType::ChangePassword, R"({"old password":123456,"new password":654321})",
     {{0, "12 34 56 65 43 21"}}},
    {"CashierLogin", CommandType::CashierLogin, R"({"cashierid":1,"password":"123456"})",
     {{0, "01 31 32 33 34 35 36"}}},
    {"AdminLogin", CommandType::AdminLogin, R"({"password":1234})", {{0, "00 12 34"}}},
    {"TechnicianLogin", CommandType::TechnicianLogin, R"({"technicianid":42,"password":"999999"})",
     {{0, "00 00 00 42 39 39 39 39 39 39"}}},
    {"ReceiptDetails", CommandType::ReceiptDetails, R"({"receiptId":15,"blockNo":2})",
     {{0, "00 00 00 00 00 15 00 02"}}},
    {"PharmacyItem", CommandType::PharmacyItem, R"({"tckn":"12345678901","amount":1500})",
     {{0, "31 32 33 34 35 36 37 38 39 30 31 00 00 00 00 15 00"}}},
    {"InfoLines", CommandType::PrintInfoLines, R"({"style":1,"location":0,"length":5,"text":"HELLO"})",
     {{0, "01 00 00 05 48 45 4C 4C 4F"}}},
    {"Barcode", CommandType::PrintBarcode, R"({"type":1,"barcode":"123"})", {{0, "01 31 32 33"}}},
    {"DisplayText", CommandType::ShowDisplayText, R"({"lcdId":1,"title":"TOPLAM","text":"12,50","mode":2})",
     {{0, "01 54 4F 50 4C 41 4D"}, {17, "31 32 2C 35 30"}, {49, "02"}}},
    {"FeedPaper", CommandType::FeedPaper, R"({"lineNum":3})", {{0, "03"}}},
    {"Logo", CommandType::ProgramLogo, Logo("FF00" + Digits(3596)), {{0, "01 00 00 00 03 84 00 00 01 00 FF 00"}}},
    {"LogoLowerCaseDigits", CommandType::ProgramLogo, Logo(Digits(3596) + "aBcD"),
     {{0, "01 00 00 00 03 84 00 00 01 00"}, {1808, "AB CD"}}},
    {"NoPayloadIgnoresData", CommandType::VoidReceipt, "", {}},
    {"EmptyDataItemTypeNeedsNoMembers", CommandType::ReadVersion, "{}", {}},
    {"UnlistedMembersAreIgnored", CommandType::FeedPaper, R"({"lineNum":1,"extra":"x"})", {{0, "01"}}},
};

// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class RequestEncoder : public testing::TestWithParam<EncodeCase> {};

// Builds the expected payload as zeros of the command's length with each chunk laid over it. It
// then checks that encoding succeeds and gives exactly those bytes, including zeros where the 0xAA
// fill was.
TEST_P(RequestEncoder, WritesPayload)
{
    const EncodeCase& c = GetParam();
    const kv::CommandInfo* command = kv::FindCommand(kv::ToUnderlying(c.type));
    ASSERT_NE(command, nullptr);
    std::vector<uint8_t> expected(command->payloadLength, 0);
    for (const Chunk& chunk : c.expected) {
        const std::vector<uint8_t> bytes = Hex(chunk.hex);
        // Stops on a chunk that runs past the payload, which is an error in the case table and not
        // in the encoder.
        ASSERT_LE(chunk.offset + bytes.size(), expected.size()) << "test data";
        std::copy(bytes.begin(), bytes.end(), expected.begin() + chunk.offset);
    }
    std::vector<uint8_t> payload;
    const kv::EncodeResult result = Encode(c.type, c.data, payload);
    // On refusal, reports the fault name and the member that caused it.
    ASSERT_TRUE(result.ok()) << kv::EncodeFaultName(result.fault) << " " << result.member;
    // Compares as hex strings so that a failure shows the differing bytes readably.
    EXPECT_EQ(ToHex(payload), ToHex(expected));
}

// Names each instance after its case; names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Types, RequestEncoder, testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Member is the path of the offending member; a member inside a list item is written as item key,
// slash, member name, as in "1/qty".
struct RefusalCase {
    const char* name;
    CommandType type;
    std::string data;
    EncodeFault fault;
    const char* member;
};

// The size refusals follow from the field widths: section is one BCD byte, so 123 does not fit;
// vatRate has four digits, so 10000 is too large; date has six digits, and a numeric password has
// six. An item count above 30 is refused as out of range. The last row uses kCommandTypeCount
// itself, the first value past the table that FitTheCommandTable walks.
const RefusalCase kRefusalCases[] = {
    {"NoData", CommandType::SellItem, "", EncodeFault::NoData, ""},
    {"DataNotObject", CommandType::SellItem, "[1,2]", EncodeFault::NoData, ""},
    {"MissingMember", CommandType::SellItem, R"({"descr":"A","qty":1,"price":1,"section":1})", EncodeFault::MissingMember, "plu"},
    {"NumberAsString", CommandType::SellItem, R"({"descr":"A","qty":"15000","price":1,"section":1,"plu":0})", EncodeFault::WrongType, "qty"},
    {"TextAsNumber", CommandType::SellItem, R"({"descr":5,"qty":1,"price":1,"section":1,"plu":0})", EncodeFault::WrongType, "descr"},
    {"Fraction", CommandType::SellItem, R"({"descr":"A","qty":1,"price":2.5,"section":1,"plu":0})", EncodeFault::WrongType, "price"},
    {"Beyond32Bits", CommandType::SellItem, R"({"descr":"A","qty":3000000000,"price":1,"section":1,"plu":0})", EncodeFault::WrongType, "qty"},
    {"NullMember", CommandType::SellItem, R"({"descr":null,"qty":1,"price":1,"section":1,"plu":0})", EncodeFault::WrongType, "descr"},
    {"NegativeDiscount", CommandType::ReceiptAdjustment, R"({"descr":"IND","amount":-500,"type":2,"index":1,"mode":1})", EncodeFault::Negative, "amount"},
    {"SectionOfThreeDigits", CommandType::SellItem, R"({"descr":"A","qty":1,"price":1,"section":123,"plu":0})", EncodeFault::TooLarge, "section"},
    {"VatRateOfFiveDigits", CommandType::DefineVat, R"({"vatId":2,"vatRate":10000})", EncodeFault::TooLarge, "vatRate"},
    {"DateOfSevenDigits", CommandType::SetDateTime, R"({"date":1506170,"time":1430})", EncodeFault::TooLarge, "date"},
    {"NumericPasswordTooLong", CommandType::AdminLogin, R"({"password":1000000})", EncodeFault::TooLarge, "password"},
    {"ItemCountAbove30", CommandType::SellItemList, ItemList(31, 31), EncodeFault::CountOutOfRange, "item count"},
    {"ItemCountNegative", CommandType::SellItemList, R"({"item count":-1})", EncodeFault::Negative, "item count"},
    {"ItemCountMissing", CommandType::SellItemList, R"({"0":{}})", EncodeFault::MissingMember, "item count"},
    {"ItemMissing", CommandType::SellItemList, ItemList(2, 1), EncodeFault::MissingMember, "1"},
    {"ItemNotObject", CommandType::SellItemList, R"({"item count":1,"0":[]})", EncodeFault::WrongType, "0"},
    {"ItemMemberNegative", CommandType::SellItemList,
     R"({"item count":2,"0":)" + SaleItem("A", 1, 1, 1, 0) + R"(,"1":)" + SaleItem("B", -1, 1, 1, 0) + "}",
     EncodeFault::Negative, "1/qty"},
    {"LogoTextShort", CommandType::ProgramLogo, Logo(Digits(3598)), EncodeFault::BadHexText, "data"},
    {"LogoTextLong", CommandType::ProgramLogo, Logo(Digits(3602)), EncodeFault::BadHexText, "data"},
    {"LogoTextNotHex", CommandType::ProgramLogo, Logo("0G" + Digits(3598)), EncodeFault::BadHexText, "data"},
    {"LogoDataNotText", CommandType::ProgramLogo, R"({"status":1,"location":0,"width":384,"height":100,"data":5})", EncodeFault::WrongType, "data"},
    {"TypeAbove48", static_cast<CommandType>(kv::kCommandTypeCount), "{}", EncodeFault::UnknownType, ""},
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class RequestRefusal : public testing::TestWithParam<RefusalCase> {};

// Checks only the fault and the member named; the payload contents of a refused request are not
// examined.
TEST_P(RequestRefusal, IsRefused)
{
    const RefusalCase& c = GetParam();
    std::vector<uint8_t> payload;
    const kv::EncodeResult result = Encode(c.type, c.data, payload);
    EXPECT_EQ(result.fault, c.fault) << kv::EncodeFaultName(result.fault);
    EXPECT_EQ(result.member, c.member);
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestRefusal, testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The encoders by name take the "data" text and give the same bytes.
TEST(RequestEncoder, NamedEncodersOfTheText)
{
    using FromJson = kv::EncodeResult (*)(const char*, std::span<uint8_t>);
    // The encoders that take raw JSON text, one for each command type that has one.
    const std::map<CommandType, FromJson> named = {
        {CommandType::SellItem, kv::SaleItemFromJson},         {CommandType::Payment, kv::PaymentFromJson},
        {CommandType::ReceiptAdjustment, kv::AdjustmentFromJson}, {CommandType::Subtotal, kv::OperationFromJson},
        {CommandType::VoidItem, kv::ItemVoidFromJson},         {CommandType::InfoReceipt, kv::InfoReceiptFromJson},
        {CommandType::SellItemList, kv::ItemListFromJson},     {CommandType::XOrZReport, kv::ReportPrintFromJson},
        {CommandType::EjReport, kv::EjReportPrintFromJson},
        {CommandType::ReceiptDetails, kv::ReceiptDetailsRequestFromJson},
    };
    // Records which named encoders some encode case reached, so the count check below fails if one
    // of them has no case.
    std::set<CommandType> covered;
    for (const EncodeCase& c : kEncodeCases) {
        const auto encoder = named.find(c.type);
        // Named encoders take text, so cases without data cannot exercise them.
        if (encoder == named.end() || c.data.empty())
            continue;
        std::vector<uint8_t> expected;
        // The generic path's bytes, already cut to the payload length, serve as the reference.
        ASSERT_TRUE(Encode(c.type, c.data, expected).ok()) << c.name;
        // Uses the same 0xAA fill, so unwritten bytes differ from the reference too.
        std::vector<uint8_t> payload(kv::kMaxRequestPayload, 0xAA);
        ASSERT_TRUE(encoder->second(c.data.c_str(), payload).ok()) << c.name;
        payload.resize(expected.size());
        EXPECT_EQ(ToHex(payload), ToHex(expected)) << c.name;
        covered.insert(c.type);
    }
    EXPECT_EQ(covered.size(), named.size());
    // Text that fails to parse, a null pointer and a JSON value that is not an object are all
    // refused as NoData. Forty bytes is enough for the sale item payload.
    std::vector<uint8_t> payload(40);
    EXPECT_EQ(kv::SaleItemFromJson("{\"descr\":", payload).fault, EncodeFault::NoData);
    EXPECT_EQ(kv::SaleItemFromJson(nullptr, payload).fault, EncodeFault::NoData);
    EXPECT_EQ(kv::PaymentFromJson("7", payload).fault, EncodeFault::NoData);
}

TEST(RequestEncoder, ItemListPrintsEachItem)
{
    std::vector<uint8_t> payload;
    // ItemList(2,3) claims two items, so only "0" and "1" are printed, one per line, as compact
    // JSON in member order; the third item is never read.
    const std::string printed =
        kvtest::CaptureStdout([&] { EXPECT_TRUE(Encode(CommandType::SellItemList, ItemList(2, 3), payload).ok()); });
    EXPECT_EQ(printed, SaleItem("A", 10000, 1, 1, 0) + "\n" + SaleItem("A", 10000, 2, 1, 0) + "\n");
}

TEST(RequestEncoder, RefusesABufferShorterThanThePayload)
{
    kv::JsonDocument data;
    data.Parse(R"({"vatId":2,"vatRate":1800})");
    // DefineVat needs three payload bytes (02 18 00 in the encode cases), so a two-byte buffer
    // must be refused before anything is written.
    uint8_t payload[2];
    EXPECT_EQ(kv::EncodeRequestPayload(kv::ToUnderlying(CommandType::DefineVat), &data, payload).fault,
              EncodeFault::BufferTooSmall);
}

// The layout rows repeat the command table's lengths; the two must agree, and
// no field may stray outside its payload or over another field.
TEST(RequestLayouts, FitTheCommandTable)
{
    // Every type below kCommandTypeCount must have a layout row whose type matches its index.
    for (uint32_t type = 0; type < kv::kCommandTypeCount; ++type) {
        const kv::RequestLayout* row = kv::FindRequestLayout(type);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(kv::ToUnderlying(row->type), type);
        const uint32_t length = kv::FindCommand(type)->payloadLength;
        // A row has shape None exactly when the command table gives a zero-length payload.
        EXPECT_EQ(row->shape == kv::RequestShape::None, length == 0) << type;
        if (row->shape == kv::RequestShape::None)
            continue;
        EXPECT_EQ(row->layout.size, length) << type;
        EXPECT_LE(length, kv::kMaxRequestPayload);
        // Maps each payload byte to the index of the field that covers it, with -1 for none; a
        // second claim on a byte is an overlap.
        std::vector<int> owner(length, -1);
        std::set<std::string> names;
        for (std::size_t i = 0; i < row->layout.fields.size(); ++i) {
            const kv::PayloadField& field = row->layout.fields[i];
            EXPECT_TRUE(names.insert(field.member).second) << type << " " << field.member;
            // A field spans width times count bytes from its offset, and that span must end within
            // the payload.
            ASSERT_LE(field.offset + field.width * field.count, length) << type << " " << field.member;
            for (int b = field.offset; b < field.offset + field.width * field.count; ++b) {
                EXPECT_EQ(owner[b], -1) << type << " " << field.member << " overlaps at " << b;
                owner[b] = static_cast<int>(i);
            }
        }
    }
    // The first type past the table must have no layout.
    EXPECT_EQ(kv::FindRequestLayout(kv::kCommandTypeCount), nullptr);
}

TEST(RequestLayouts, PasswordsAreMarked)
{
    std::set<CommandType> marked;
    // Runs one step past the last type, so it also checks that no type outside the table is
    // reported as carrying a password.
    for (uint32_t type = 0; type <= kv::kCommandTypeCount; ++type) {
        if (kv::RequestCarriesPassword(type))
            marked.insert(kv::FindCommand(type)->type);
    }
    EXPECT_EQ(marked, (std::set{CommandType::DefineCashier, CommandType::ChangePassword, CommandType::CashierLogin,
                                CommandType::AdminLogin, CommandType::TechnicianLogin}));
}

}  // namespace
