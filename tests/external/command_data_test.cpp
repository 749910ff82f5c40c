// The "data" object of every command type from its record: members in order, reads bounded, escapes.
#include "command_data.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <vector>

#include "command_layouts.h"
#include "command_table.h"
#include "hex.h"
#include "protocol_printing.h"
#include "request_encoders.h"
#include "record_layout.h"

namespace {

using kv::CommandDataResult;
using kv::CommandType;

// Of a value of the writer's (kv::JsonValue) or of a parsed text.
template <typename Value>
std::string ToJson(const Value& value)
{
    // Writes compactly, with no spaces, so expected strings compare byte for byte. It works for
    // both kv::JsonValue and a parsed Document, because both provide Accept.
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    value.Accept(writer);
    return {out.GetString(), out.GetSize()};
}

struct Outcome {
    CommandDataResult result;
    std::string json;  // of "data"; "\"untouched\"" when the writer left it alone
};

// data starts as the string "untouched", so a refusal that leaves it alone shows as that JSON text
// instead of an object.
Outcome Write(uint32_t type, const void* record)
{
    kv::JsonDocument doc;
    kv::JsonValue data("untouched");
    const CommandDataResult result = kv::WriteCommandData(type, record, data, doc.GetAllocator());
    return {result, ToJson(data)};
}

Outcome Write(CommandType type, const void* record)
{
    return Write(kv::ToUnderlying(type), record);
}

// A heap copy of exactly the given bytes, so that a read past them is caught
// by the address sanitizer.
class ExactBytes {
public:
    // The copy is skipped for an empty vector. The zero-length array it still allocates must then
    // never be read, and the cases without arguments rely on exactly that.
    explicit ExactBytes(const std::vector<uint8_t>& bytes)
        : bytes_(new uint8_t[bytes.size()])
    {
        if (!bytes.empty()) {
            std::memcpy(bytes_.get(), bytes.data(), bytes.size());
        }
    }
    const void* get() const { return bytes_.get(); }

private:
    std::unique_ptr<uint8_t[]> bytes_;
};

// Copies the object's bytes, padding included. A smaller size cuts the record short, the way a
// packed record or an item list counted short would end.
template <typename Record>
std::vector<uint8_t> Bytes(const Record& record, std::size_t size = sizeof(Record))
{
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return {p, p + size};
}

struct DataCase {
    CommandType type;
    std::vector<uint8_t> record;
    std::string json;
};

receipt_items_args TwoItems()
{
    receipt_items_args list{};
    list.item_count = 2;
    list.items[0] = sale_item_args{.descr = "ELMA", .qty = 15000, .price = 250, .section = 1, .plu = 0};
    list.items[1] = sale_item_args{.descr = "ARMUT", .qty = 10000, .price = 399, .section = 2, .plu = 12};
    // A third slot filled but not counted: it must not appear.
    list.items[2] = sale_item_args{.descr = "KIVI", .qty = 1, .price = 1, .section = 1, .plu = 1};
    return list;
}

logo_args Logo()
{
    logo_args logo{.status = 1, .location = 0, .width = 384, .height = 36, .data = {}};
    logo.data[0] = 0x0F;
    logo.data[1] = 0xA0;
    // With the first two bytes and the last one set, the expected hex reads 0FA0, then 2 × 1797
    // zeros, then FF: 2 + 1797 + 1 = 1800 raster bytes.
    logo.data[KV_LOGO_RASTER_SIZE - 1] = 0xFF;
    return logo;
}

// One row per command type, with values that differ per field so that a
// swapped field or member shows.
std::vector<DataCase> Cases()
{
    // Each row pairs a record's bytes with the exact expected JSON. For some types the member
    // order differs from the field order (InfoReceipt, DefineSection), so the order checked is the
    // writer's, not the record's.
    std::vector<DataCase> cases = {
        {CommandType::SellItem,
         Bytes(sale_item_args{.descr = "ELMA", .qty = 15000, .price = 250, .section = 1, .plu = 7}),
         R"({"descr":"ELMA","qty":15000,"price":250,"section":1,"plu":7})"},
        {CommandType::Payment,
         Bytes(payment_args{.descr = "NAKIT", .amount = 1234, .type = 1, .index = 2, .receipt_id = 4097}),
         R"({"descr":"NAKIT","amount":1234,"type":1,"index":2,"receipt id":4097})"},
        {CommandType::ReceiptAdjustment,
         Bytes(adjustment_args{.descr = "INDIRIM", .amount = 500, .type = 1, .index = 3, .mode = 2}),
         R"({"descr":"INDIRIM","amount":500,"type":1,"index":3,"mode":2})"},
        {CommandType::Subtotal, Bytes(subtotal_args{.operation = 1}), R"({"operation":1})"},
        {CommandType::VoidItem, Bytes(item_void_args{.descr = "ELMA", .qty = 20000, .price = 300, .section = 2}),
         R"({"descr":"ELMA","qty":20000,"price":300,"section":2})"},
        {CommandType::InfoReceipt,
         Bytes(info_receipt_args{
             .param1 = "P1", .param2 = "P2", .param4 = "P4", .type = 3, .param3 = 33, .param5 = 55}),
         R"({"type":3,"param1":"P1","param2":"P2","param3":33,"param4":"P4","param5":55})"},
        {CommandType::SellItemList, Bytes(TwoItems()),
         R"({"item count":2,"0":{"descr":"ELMA","qty":15000,"price":250,"section":1,"plu":0},)"
         R"("1":{"descr":"ARMUT","qty":10000,"price":399,"section":2,"plu":12}})"},
        {CommandType::ReceiptStatus, Bytes(receipt_status_args{.receipt_id = 4097}), R"({"receipt id":4097})"},
        {CommandType::XOrZReport, Bytes(report_args{.type = 2, .param1 = 11, .param2 = 12, .param3 = 13, .param4 = 14}),
         R"({"type":2,"param1":11,"param2":12,"param3":13,"param4":14})"},
        {CommandType::EjReport,
         Bytes(ej_report_args{.type = 1, .mode = 2, .param1 = 11, .param2 = 12, .param3 = 13, .param4 = 14}),
         R"({"type":1,"mode":2,"param1":11,"param2":12,"param3":13,"param4":14})"},
        {CommandType::FiscalMemoryReport,
         Bytes(fiscal_memory_report_args{.type = 2, .param1 = 50326, .param2 = 101226}),
         R"({"type":2,"param1":50326,"param2":101226})"},
        {CommandType::DefineVat, Bytes(vat_args{.vatId = 2, .vatRate = 1800}), R"({"vatId":2,"vatRate":1800})"},
        {CommandType::DefineSection,
         Bytes(section_args{.descr = "GIDA", .sectionId = 3, .price = 1000, .vatId = 2, .limit = 50000}),
         R"({"sectionId":3,"descr":"GIDA","price":1000,"vatId":2,"limit":50000})"},
        {CommandType::DefinePlu,
         Bytes(plu_args{.descr = "EKMEK",
                        .pluId = 101,
                        .price = 750,
                        .sectionId = 1,
                        .unit = 2,
                        .barcode = "8690000000001"}),
         R"({"pluId":101,"descr":"EKMEK","price":750,"sectionId":1,"unit":2,"barcode":"8690000000001"})"},
        {CommandType::SetHeaderLine, Bytes(header_line_args{.descr = "HOSGELDINIZ", .lineNo = 2, .style = 1}),
         R"({"lineNo":2,"descr":"HOSGELDINIZ","style":1})"},
        {CommandType::DefineTypeValue, Bytes(type_value_args{.descr = "KDV", .type = 4, .value = 99}),
         R"({"type":4,"descr":"KDV","value":99})"},
        {CommandType::DefineCurrency, Bytes(currency_args{.descr = "USD", .currencyId = 1, .rate = 325000}),
         R"({"currencyId":1,"descr":"USD","rate":325000})"},
        {CommandType::SetReceiptLimit, Bytes(receipt_limit_args{.limit = 500000}), R"({"limit":500000})"},
        {CommandType::DefineCashier,
         Bytes(cashier_args{.descr = "AYSE", .cashierId = 5, .password = {'1', '2', '3', '4'}, .isactive = 1}),
         R"({"cashierId":5,"descr":"AYSE","password":"1234","isactive":1})"},
        {CommandType::SetDateTime, Bytes(datetime_args{.date = kv::RecordDate(15, 6, 2017), .time = 1430}),
         R"({"date":150617,"time":1430})"},
        {CommandType::ReadVat, Bytes(read_vat_args{.vatid = 2}), R"({"vatid":2})"},
        {CommandType::ReadSection, Bytes(read_section_args{.sectionid = 3}), R"({"sectionid":3})"},
        {CommandType::ReadPlu, Bytes(read_plu_args{.pluid = 101}), R"({"pluid":101})"},
        {CommandType::ReadHeaderLine, Bytes(read_header_line_args{.lineno = 4}), R"({"lineno":4})"},
        {CommandType::ReadTypeValue, Bytes(read_type_value_args{.type = 6}), R"({"type":6})"},
        {CommandType::ReadCurrency, Bytes(read_currency_args{.currencyid = 1}), R"({"currencyid":1})"},
        {CommandType::ReadCashier, Bytes(read_cashier_args{.cashierid = 5}), R"({"cashierid":5})"},
        {CommandType::DataQuery,
         Bytes(data_query_args{.index = 22, .param1 = 1, .param2 = 2, .param3 = 3, .param4 = 4}),
         R"({"index":22,"param1":1,"param2":2,"param3":3,"param4":4})"},
        {CommandType::ChangePassword, Bytes(change_password_args{.old_password = 123456, .new_password = 654321}),
         R"({"old password":123456,"new password":654321})"},
        {CommandType::CashierLogin,
         Bytes(cashier_login_args{.cashierid = 5, .password = {'1', '2', '3', '4', '5', '6'}}),
         R"({"cashierid":5,"password":"123456"})"},
        {CommandType::AdminLogin, Bytes(admin_login_args{.password = 1234}), R"({"password":1234})"},
        {CommandType::TechnicianLogin,
         Bytes(technician_login_args{.technicianid = 9, .password = {'0', '0', '0', '0', '0', '1'}}),
         R"({"technicianid":9,"password":"000001"})"},
        {CommandType::ReceiptDetails, Bytes(receipt_details_args{.receiptId = 4097, .blockNo = 2}),
         R"({"receiptId":4097,"blockNo":2})"},
        {CommandType::PharmacyItem,
         Bytes(pharmacy_item_args{.amount = 1550,
                                  .tckn = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1'}}),
         R"({"tckn":"12345678901","amount":1550})"},
        {CommandType::PrintInfoLines, Bytes(info_lines_args{.style = 1, .location = 2, .length = 5, .text = "HELLO"}),
         R"({"style":1,"location":2,"length":5,"text":"HELLO"})"},
        {CommandType::PrintBarcode, Bytes(barcode_args{.type = 3, .barcode = "8690000000001"}),
         R"({"type":3,"barcode":"8690000000001"})"},
        {CommandType::ShowDisplayText,
         Bytes(display_text_args{.lcdId = 1, .mode = 2, .title = "BASLIK", .text = "METIN"}),
         R"({"lcdId":1,"title":"BASLIK","text":"METIN","mode":2})"},
        {CommandType::FeedPaper, Bytes(feed_paper_args{.lineNum = 3}), R"({"lineNum":3})"},
        {CommandType::ProgramLogo, Bytes(Logo()),
         R"({"status":1,"location":0,"width":384,"height":36,"data":"0FA0)" + std::string(2 * 1797, '0') +
             R"(FF"})"},
    };
    // Types without arguments: an empty object, and nothing is read (the
    // record below has no bytes at all).
    for (CommandType type : {CommandType::VoidReceipt, CommandType::OpenReceipt, CommandType::DailyZReport,
                             CommandType::ReadReceiptLimit, CommandType::ReadDateTime, CommandType::ReadVersion,
                             CommandType::ReadAllSections, CommandType::ReadAllVats, CommandType::CloseBankBatch,
                             CommandType::OpenDrawer}) {
        // An empty byte vector means the record is a zero-length allocation.
        cases.push_back({type, {}, "{}"});
    }
    return cases;
}

TEST(CommandData, EveryTypeWritesItsMembersInOrder)
{
    const std::vector<DataCase> cases = Cases();
    // The size check and the seen count below together require every type exactly once; seen.at
    // throws for a type outside the range.
    ASSERT_EQ(cases.size(), kv::kCommandTypeCount);
    std::vector<bool> seen(kv::kCommandTypeCount);
    for (const DataCase& c : cases) {
        seen.at(kv::ToUnderlying(c.type)) = true;
        // Each record is copied to its exact size, so a read past its end trips the sanitizer.
        const ExactBytes record(c.record);
        const Outcome out = Write(c.type, record.get());
        EXPECT_EQ(out.result, CommandDataResult::Written) << "type " << c.type;
        EXPECT_EQ(out.json, c.json) << "type " << c.type;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(kv::kCommandTypeCount));
}

// The types that carry arguments are exactly those with a payload to encode.
TEST(CommandData, TypesWithMembersAreTheTypesWithAPayload)
{
    // For every type, having members must agree with a nonzero payloadLength in the command table,
    // and the first number past the types has none.
    for (uint32_t type = 0; type < kv::kCommandTypeCount; ++type) {
        EXPECT_EQ(kv::CommandHasMembers(type), kv::FindCommand(type)->payloadLength > 0) << "type " << type;
    }
    EXPECT_FALSE(kv::CommandHasMembers(kv::kCommandTypeCount));
}

TEST(CommandData, TypeWithoutMembersNeedsNoRecord)
{
    // A null record is accepted for a type that has no members.
    EXPECT_EQ(Write(CommandType::VoidReceipt, nullptr).json, "{}");
    EXPECT_EQ(Write(CommandType::VoidReceipt, nullptr).result, CommandDataResult::Written);
}

TEST(CommandData, RefusalsLeaveDataAlone)
{
    // The first number past the types, a large one and the largest uint32_t are all UnknownType,
    // and data stays the "untouched" string.
    const struct {
        uint32_t type;
        CommandDataResult result;
    } unknown[] = {
        {kv::kCommandTypeCount, CommandDataResult::UnknownType},
        {1000, CommandDataResult::UnknownType},
        {static_cast<uint32_t>(-1), CommandDataResult::UnknownType},
    };
    const sale_item_args any{};
    for (const auto& c : unknown) {
        const Outcome out = Write(c.type, &any);
        EXPECT_EQ(out.result, c.result) << c.type;
        EXPECT_EQ(out.json, "\"untouched\"") << c.type;
    }
    // Every type that has members refuses a null record with MissingRecord before it touches data.
    for (uint32_t type = 0; type < kv::kCommandTypeCount; ++type) {
        if (kv::CommandHasMembers(type)) {
            const Outcome out = Write(type, nullptr);
            EXPECT_EQ(out.result, CommandDataResult::MissingRecord) << "type " << type;
            EXPECT_EQ(out.json, "\"untouched\"") << "type " << type;
        }
    }
}

TEST(CommandData, ItemCountOutsideOneCommandIsRefused)
{
    // Counts of 31 and above, and negative counts, are refused with data left alone; the next test
    // shows that 30 is still written.
    for (int32_t count : {31, 60, INT32_MAX, -1, INT32_MIN}) {
        receipt_items_args list{};
        list.item_count = count;
        const Outcome out = Write(7, &list);
        EXPECT_EQ(out.result, CommandDataResult::ItemCountOutOfRange) << count;
        EXPECT_EQ(out.json, "\"untouched\"") << count;
    }
}

// Only the counted slots are read, so a record cut right after them is enough.
TEST(CommandData, ItemListReadsOnlyTheCountedSlots)
{
    for (int32_t count : {0, 1, 30}) {
        receipt_items_args list{};
        list.item_count = count;
        for (int32_t k = 0; k < count; ++k) {
            list.items[k] = sale_item_args{.descr = "X", .qty = 10000, .price = k, .section = 1, .plu = 0};
        }
        // The record ends right after the last counted slot, so a count of 0 leaves only the bytes
        // before items.
        const std::size_t used = offsetof(receipt_items_args, items) + sizeof(sale_item_args) * count;
        const ExactBytes record(Bytes(list, used));
        const Outcome out = Write(7, record.get());
        ASSERT_EQ(out.result, CommandDataResult::Written) << count;

        rapidjson::Document parsed;
        parsed.Parse(out.json.c_str());
        ASSERT_TRUE(parsed.IsObject());
        // The members are the counted slots plus "item count": a count of 30 gives 31 members, the
        // last keyed "29" with price 29.
        EXPECT_EQ(parsed.MemberCount(), static_cast<unsigned>(count) + 1);
        EXPECT_EQ(parsed["item count"].GetInt(), count);
        if (count > 0) {
            const std::string last = std::to_string(count - 1);
            EXPECT_EQ(parsed[last.c_str()]["price"].GetInt(), count - 1);
        }
    }
}

// The records that end in a text of 6 or 11 bytes are padded at their end;
// an application that declares them packed passes 10 or 15 bytes, and the
// writer reads no further than that.
TEST(CommandData, PaddedRecordsAreReadOnlyToTheirLastField)
{
    const struct {
        CommandType type;
        std::size_t used;
        std::size_t size;
    } cases[] = {
        {CommandType::CashierLogin, offsetof(cashier_login_args, password) + sizeof(cashier_login_args::password),
         sizeof(cashier_login_args)},
        {CommandType::TechnicianLogin,
         offsetof(technician_login_args, password) + sizeof(technician_login_args::password),
         sizeof(technician_login_args)},
        {CommandType::PharmacyItem, offsetof(pharmacy_item_args, tckn) + sizeof(pharmacy_item_args::tckn),
         sizeof(pharmacy_item_args)},
    };
    for (const auto& c : cases) {
        EXPECT_LT(c.used, c.size) << "type " << c.type;
        for (const DataCase& row : Cases()) {
            if (row.type != c.type)
                continue;
            ASSERT_EQ(row.record.size(), c.size);
            // The record is cut to `used` bytes and must still give the same JSON as the full
            // record.
            const ExactBytes record(std::vector<uint8_t>(row.record.begin(), row.record.begin() + c.used));
            EXPECT_EQ(Write(c.type, record.get()).json, row.json) << "type " << c.type;
        }
    }
}

// Records whose every byte is 'A': no text has a terminator, so each is read
// to its full width and no further; numbers come out as 0x41414141.
TEST(CommandData, UnterminatedTextsAreReadToTheirWidthOnly)
{
    for (const DataCase& c : Cases()) {
        // The item list is skipped because an all-'A' count would be refused, and the logo because
        // its raster is written as hex, not as text.
        if (c.record.empty() || c.type == CommandType::SellItemList || c.type == CommandType::ProgramLogo) {
            continue;
        }
        const ExactBytes record(std::vector<uint8_t>(c.record.size(), 'A'));
        const Outcome out = Write(c.type, record.get());
        ASSERT_EQ(out.result, CommandDataResult::Written) << "type " << c.type;
        rapidjson::Document parsed;
        parsed.Parse(out.json.c_str());
        ASSERT_TRUE(parsed.IsObject()) << out.json;
        for (const auto& m : parsed.GetObject()) {
            if (m.value.IsString()) {
                const std::string text = m.value.GetString();
                EXPECT_EQ(text, std::string(text.size(), 'A')) << "type " << c.type;
                // Each text field is at least 4 bytes wide, so an all-'A' text shorter than 4
                // shows that it was cut early.
                EXPECT_GE(text.size(), 4u) << "narrowest text field: type " << c.type << " " << m.name.GetString();
            } else {
                EXPECT_EQ(m.value.GetInt(), 0x41414141) << "type " << c.type << " " << m.name.GetString();
            }
        }
    }
    sale_item_args full{};
    std::memset(full.descr, 'Z', sizeof full.descr);
    // A description that fills all 24 bytes with no terminator comes out whole.
    EXPECT_EQ(Write(CommandType::SellItem, &full).json,
              R"({"descr":")" + std::string(24, 'Z') + R"(","qty":0,"price":0,"section":0,"plu":0})");
}

TEST(CommandData, NegativeNumbersKeepTheirSign)
{
    // The amount is negative, and it must come out as -500, not as a large unsigned number.
    const adjustment_args discount{.descr = "INDIRIM", .amount = -500, .type = 1, .index = 3, .mode = 2};
    EXPECT_EQ(Write(CommandType::ReceiptAdjustment, &discount).json,
              R"({"descr":"INDIRIM","amount":-500,"type":1,"index":3,"mode":2})");
}

TEST(CommandData, TextsAreEscapedAndOtherBytesKept)
{
    sale_item_args item{};
    // Eight bytes are copied and the rest stays zero; the quote, backslash, newline and byte 0x01
    // come out as JSON escapes.
    std::memcpy(item.descr, "A\"B\\C\nD\x01", 8);
    EXPECT_EQ(Write(CommandType::SellItem, &item).json,
              R"({"descr":"A\"B\\C\nD\u0001","qty":0,"price":0,"section":0,"plu":0})");

    // Turkish letters in UTF-8 pass unchanged; so does a stray byte that is
    // not UTF-8, inside the text.
    std::memset(item.descr, 0, sizeof item.descr);
    // A valid two-byte UTF-8 letter and the stray byte 0xDD both pass through unchanged.
    std::memcpy(item.descr, "\xC3\x87" "AY \xDD" "X", 7);
    rapidjson::Document parsed;
    parsed.Parse(Write(CommandType::SellItem, &item).json.c_str());
    EXPECT_EQ(std::string(parsed["descr"].GetString()), "\xC3\x87" "AY \xDD" "X");
}

TEST(CommandData, LogoRasterAsUpperCaseHex)
{
    logo_args logo{.status = 1, .location = 2, .width = 384, .height = 36, .data = {}};
    for (std::size_t k = 0; k < KV_LOGO_RASTER_SIZE; ++k) {
        // k * 7 + 3, cut to a byte, makes neighbouring bytes differ, so a shifted or swapped pair
        // would show.
        logo.data[k] = static_cast<uint8_t>(k * 7 + 3);
    }
    const ExactBytes record(Bytes(logo));
    const Outcome out = Write(CommandType::ProgramLogo, record.get());
    ASSERT_EQ(out.result, CommandDataResult::Written);
    rapidjson::Document parsed;
    parsed.Parse(out.json.c_str());
    ASSERT_TRUE(parsed.IsObject());
    const std::string hex = parsed["data"].GetString();
    // 1800 raster bytes give 3600 hex digits.
    ASSERT_EQ(hex.size(), 3600u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    for (std::size_t k = 0; k < KV_LOGO_RASTER_SIZE; ++k) {
        ASSERT_EQ(std::stoul(hex.substr(2 * k, 2), nullptr, 16), logo.data[k]) << k;
    }
}

TEST(CommandData, SerializersAddToAGivenObject)
{
    kv::JsonDocument doc;
    kv::JsonValue object(rapidjson::kObjectType);
    object.AddMember("first", 1, doc.GetAllocator());
    // The serializer appends after the existing member "first" instead of replacing the object.
    kv::serialize_sale_item(sale_item_args{.descr = "ELMA", .qty = 1, .price = 2, .section = 3, .plu = 4}, object,
                            doc.GetAllocator());
    EXPECT_EQ(ToJson(object), R"({"first":1,"descr":"ELMA","qty":1,"price":2,"section":3,"plu":4})");

    kv::JsonValue logo(rapidjson::kObjectType);
    // The logo serializer alone must give the same text as the writer's ProgramLogo row.
    kv::serialize_merchant_logo(Logo(), logo, doc.GetAllocator());
    const std::vector<DataCase> cases = Cases();
    const auto row =
        std::find_if(cases.begin(), cases.end(), [](const DataCase& c) { return c.type == CommandType::ProgramLogo; });
    ASSERT_NE(row, cases.end());
    EXPECT_EQ(ToJson(logo), row->json);
}

// What the easy API checks before it sends: exactly the texts the writer
// takes from a record.
TEST(CommandData, TextsAreCheckedWhereTheWriterReadsThem)
{
    sale_item_args item{};
    kv::PutRecordText(item.descr, "ÇİLEK");
    // A text with UTF-8 Turkish letters passes, while the byte 0xFF inside the description fails.
    EXPECT_TRUE(kv::RecordTextsAreUtf8(kv::ToUnderlying(CommandType::SellItem), &item));
    std::memcpy(item.descr, "EL\xFFMA", 6);
    EXPECT_FALSE(kv::RecordTextsAreUtf8(kv::ToUnderlying(CommandType::SellItem), &item));
    // A last character cut short is left out when written, so it is no refusal.
    std::memcpy(item.descr, "ELMA\xC4\0", 6);
    EXPECT_TRUE(kv::RecordTextsAreUtf8(kv::ToUnderlying(CommandType::SellItem), &item));

    receipt_items_args list{};
    kv::PutRecordText(list.items[0].descr, "ELMA");
    // Slot 1 holds bytes that are not UTF-8, and they are checked only when the count reaches that
    // slot.
    std::memcpy(list.items[1].descr, "\xDD" "NC\xDD" "R", 6);
    list.item_count = 1;
    EXPECT_TRUE(kv::RecordTextsAreUtf8(kv::ToUnderlying(CommandType::SellItemList), &list))
        << "slots beyond the count are not read";
    list.item_count = 2;
    EXPECT_FALSE(kv::RecordTextsAreUtf8(kv::ToUnderlying(CommandType::SellItemList), &list));
    // A negative count reads no slots and is not refused here.
    list.item_count = -1;
    EXPECT_TRUE(kv::RecordTextsAreUtf8(kv::ToUnderlying(CommandType::SellItemList), &list));

    logo_args logo{};
    std::memset(logo.data, 0xFF, sizeof logo.data);
    // The raster is not checked, nor is a record without texts; an unknown type and a null record
    // also return true here.
    EXPECT_TRUE(kv::RecordTextsAreUtf8(kv::ToUnderlying(CommandType::ProgramLogo), &logo)) << "the raster is no text";
    const subtotal_args subtotal{};
    EXPECT_TRUE(kv::RecordTextsAreUtf8(kv::ToUnderlying(CommandType::Subtotal), &subtotal));
    EXPECT_TRUE(kv::RecordTextsAreUtf8(kv::kCommandTypeCount, &item));
    EXPECT_TRUE(kv::RecordTextsAreUtf8(kv::ToUnderlying(CommandType::SellItem), nullptr));
}

// "data" of the record as the daemon receives it: the text the writer made, parsed.
kv::JsonDocument Written(CommandType type, const void* record)
{
    // The writer's value is turned into text and parsed again, so the encoders get what would
    // arrive over the wire.
    kv::JsonDocument doc;
    kv::JsonValue data;
    EXPECT_EQ(kv::WriteCommandData(kv::ToUnderlying(type), record, data, doc.GetAllocator()),
              CommandDataResult::Written)
        << type;
    kv::JsonDocument parsed;
    parsed.Parse(ToJson(data).c_str());
    return parsed;
}

// Decodes a payload back to JSON text through the type's request layout.
std::string DecodedAgain(const kv::RequestLayout& row, std::span<const uint8_t> payload)
{
    return kv::JsonObjectText([&](kv::JsonWriter& out) { kv::DecodeLayout(row.layout, payload, out); });
}

// What the writer produces is what the daemon's encoders take: same member
// names, same JSON types, every type. Where a payload is a plain layout, it
// reads back to the very same "data".
TEST(CommandData, DaemonEncodesEveryTypeFromIt)
{
    for (const DataCase& c : Cases()) {
        const ExactBytes record(c.record);
        const kv::JsonDocument data = Written(c.type, record.get());
        // The payload buffer is sized from the command table's payloadLength for the type.
        std::vector<uint8_t> payload(kv::FindCommand(kv::ToUnderlying(c.type))->payloadLength);
        const kv::EncodeResult encoded = kv::EncodeRequestPayload(kv::ToUnderlying(c.type), &data, payload);
        EXPECT_TRUE(encoded.ok()) << "type " << c.type << ": " << kv::EncodeFaultName(encoded.fault) << " "
                                  << encoded.member;
        const kv::RequestLayout* row = kv::FindRequestLayout(kv::ToUnderlying(c.type));
        // The round trip back to "data" is checked only for layouts of shape Fields, and the logo
        // is excluded.
        if (encoded.ok() && row->shape == kv::RequestShape::Fields && c.type != CommandType::ProgramLogo) {
            EXPECT_EQ(DecodedAgain(*row, payload), c.json) << "type " << c.type;
        }
    }
}

TEST(CommandData, KnownPayloadsThroughTheDaemonsEncoders)
{
    receipt_items_args list{};
    list.item_count = 1;
    list.items[0] = sale_item_args{.descr = "ELMA", .qty = 15000, .price = 250, .section = 1, .plu = 0};
    // The 24-byte description gives 4 letters plus 20 zero bytes (40 hex digits). qty and price
    // follow as 6 bytes each, with their decimal digits shown in hex (15000 becomes 000000015000).
    // Then come section 01 and 3 zero plu bytes.
    const std::string elma = "454C4D41" + std::string(40, '0') + "000000015000" "000000000250" "01" "000000";
    const logo_args logo = Logo();
    const datetime_args now{.date = kv::RecordDate(15, 6, 2017), .time = 1430};
    const struct {
        CommandType type;
        const void* record;
        std::string payload;  // hex of the leading bytes
    } cases[] = {
        {CommandType::SellItem, &list.items[0], elma},
        {CommandType::SellItemList, &list, "01" + elma + "00"},
        {CommandType::SetDateTime, &now, "1506171430"},
        {CommandType::ProgramLogo, &logo, "0100" "00000384" "00000036" "0FA0"},
    };
    for (const auto& c : cases) {
        const kv::JsonDocument data = Written(c.type, c.record);
        std::vector<uint8_t> payload(kv::FindCommand(kv::ToUnderlying(c.type))->payloadLength);
        ASSERT_TRUE(kv::EncodeRequestPayload(kv::ToUnderlying(c.type), &data, payload).ok()) << c.type;
        EXPECT_EQ(kvtest::ToHex(payload).substr(0, c.payload.size()), c.payload) << "type " << c.type;
    }
}

// Texts read from a record never end inside a UTF-8 character: a writer that
// cut a longer text at the field width loses the broken character, not the
// whole text, and the daemon never sees a truncated sequence.
TEST(RecordText, StopsAtZeroOrWidthAndDropsACutCharacter)
{
    const std::string a23(23, 'A'), a22(22, 'A'), a21(21, 'A'), a20(20, 'A');
    const struct {
        std::string field;
        std::string value;
    } cases[] = {
        {std::string("ABC\0\0\0", 6), "ABC"},
        {std::string("AB\0CD", 5), "AB"},
        {std::string(24, 'A'), std::string(24, 'A')},
        {a23 + "\xC4", a23},                        // 2-byte letter cut after its first byte
        {a22 + "\xC4\x9F", a22 + "\xC4\x9F"},       // complete at the end
        {a21 + "\xE2\x82", a21},                    // 3-byte sign cut after two
        {a21 + "\xE2\x82\xAC", a21 + "\xE2\x82\xAC"},
        {a20 + "\xF0\x9F\x98", a20},                // 4-byte sign cut after three
        {std::string("AB\xC4\0", 4), "AB"},         // cut before a terminator
        {std::string("A\x80", 2), std::string("A\x80", 2)},  // not UTF-8: kept
        {std::string("\xDD", 1), ""},               // a lone lead byte is a cut character
    };
    for (const auto& c : cases) {
        // RecordText stops at the first zero or at the width, whichever comes first, and drops a
        // UTF-8 character cut off at the end.
        EXPECT_EQ(std::string(kv::RecordText(c.field.data(), c.field.size())), c.value) << c.field;
    }
}

TEST(RecordText, PutCutsOnACharacterBoundary)
{
    const struct {
        const char* text;
        std::size_t width;
        std::string field;
    } cases[] = {
        {"AB", 4, std::string("AB\0\0", 4)},
        {"ABCD", 4, "ABCD"},  // fills the field: no terminator
        {"ABCDE", 4, "ABCD"},
        {"\xC3\x87" "A\xC4\x9E", 4, std::string("\xC3\x87" "A\0", 4)},  // "ÇAĞ" does not split Ğ
        {"\xC3\x87" "A\xC4\x9E", 5, "\xC3\x87" "A\xC4\x9E"},
        {nullptr, 4, std::string(4, '\0')},
    };
    for (const auto& c : cases) {
        // The field starts filled with 'x', so a byte that was not written would show; a shorter
        // text is padded with zeros.
        std::vector<char> field(c.width, 'x');
        kv::PutRecordText(std::span<char>(field), c.text);
        EXPECT_EQ(std::string(field.begin(), field.end()), c.field) << (c.text ? c.text : "(null)");
    }
    cashier_args cashier{};
    kv::PutRecordText(cashier.descr, "KASIYER NUMARA BIR");
    // The cashier description is cut to 16 bytes, with no terminator.
    EXPECT_EQ(std::string(cashier.descr, sizeof cashier.descr), "KASIYER NUMARA B");
}

TEST(RecordDate, TwoDigitYearKeepsTheMonthDigits)
{
    const struct {
        int32_t day, month, year, number;
    } cases[] = {
        {10, 12, 2026, 101226}, {5, 3, 2026, 50326}, {15, 6, 2017, 150617},
        {31, 12, 2099, 311299}, {1, 1, 2100, 10100}, {29, 2, 2104, 290204},
    };
    // The number is day × 10000 + month × 100 + the year's last two digits: 1/1/2100 gives 10100,
    // and 29/2/2104 gives 290204.
    for (const auto& c : cases) {
        EXPECT_EQ(kv::RecordDate(c.day, c.month, c.year), c.number) << c.year;
    }
}

}  // namespace
