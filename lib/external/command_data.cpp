// The "data" object of every command type, written from its record by one table of members.
#include "command_data.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "charset.h"
#include "command_table.h"

namespace kv {
namespace {

// One "data" member: a 32-bit number, or a text field of `width` bytes.
struct DataMember {
    // The JSON key, written exactly as given.
    const char* name;
    // The byte offset of the field in the record.
    uint16_t offset;
    uint16_t width;  // 0 for a number
};

constexpr DataMember Number(const char* name, std::size_t offset)
{
    return {name, static_cast<uint16_t>(offset), 0};
}
constexpr DataMember Text(const char* name, std::size_t offset, std::size_t width)
{
    return {name, static_cast<uint16_t>(offset), static_cast<uint16_t>(width)};
}

// Offsets and widths come from the public records, so the table cannot drift
// from the header.
#define KV_NUMBER(name, record, field) Number(name, offsetof(record, field))
// sizeof(record::field) makes a text member as wide as the record's character array.
#define KV_TEXT(name, record, field) Text(name, offsetof(record, field), sizeof(record::field))

// Members in the order the daemon's encoders expect, which for several types
// is not the order of the record's fields. Names are exact: the read commands
// spell some of them in lower case where the define commands do not.
constexpr DataMember kSaleItem[] = {
    KV_TEXT("descr", sale_item_args, descr),     KV_NUMBER("qty", sale_item_args, qty),
    KV_NUMBER("price", sale_item_args, price),   KV_NUMBER("section", sale_item_args, section),
    KV_NUMBER("plu", sale_item_args, plu),
};
// Here the key "receipt id" contains a space, as does kReceiptStatus's key.
constexpr DataMember kPayment[] = {
    KV_TEXT("descr", payment_args, descr),   KV_NUMBER("amount", payment_args, amount),
    KV_NUMBER("type", payment_args, type),   KV_NUMBER("index", payment_args, index),
    KV_NUMBER("receipt id", payment_args, receipt_id),
};
constexpr DataMember kAdjustment[] = {
    KV_TEXT("descr", adjustment_args, descr), KV_NUMBER("amount", adjustment_args, amount),
    KV_NUMBER("type", adjustment_args, type), KV_NUMBER("index", adjustment_args, index),
    KV_NUMBER("mode", adjustment_args, mode),
};
constexpr DataMember kSubtotal[] = {KV_NUMBER("operation", subtotal_args, operation)};
constexpr DataMember kItemVoid[] = {
    KV_TEXT("descr", item_void_args, descr),   KV_NUMBER("qty", item_void_args, qty),
    KV_NUMBER("price", item_void_args, price), KV_NUMBER("section", item_void_args, section),
};
constexpr DataMember kInfoReceipt[] = {
    KV_NUMBER("type", info_receipt_args, type),     KV_TEXT("param1", info_receipt_args, param1),
    KV_TEXT("param2", info_receipt_args, param2),   KV_NUMBER("param3", info_receipt_args, param3),
    KV_TEXT("param4", info_receipt_args, param4),   KV_NUMBER("param5", info_receipt_args, param5),
};
constexpr DataMember kReceiptStatus[] = {KV_NUMBER("receipt id", receipt_status_args, receipt_id)};
constexpr DataMember kReport[] = {
    KV_NUMBER("type", report_args, type),     KV_NUMBER("param1", report_args, param1),
    KV_NUMBER("param2", report_args, param2), KV_NUMBER("param3", report_args, param3),
    KV_NUMBER("param4", report_args, param4),
};
constexpr DataMember kEjReport[] = {
    KV_NUMBER("type", ej_report_args, type),     KV_NUMBER("mode", ej_report_args, mode),
    KV_NUMBER("param1", ej_report_args, param1), KV_NUMBER("param2", ej_report_args, param2),
    KV_NUMBER("param3", ej_report_args, param3), KV_NUMBER("param4", ej_report_args, param4),
};
constexpr DataMember kFiscalMemoryReport[] = {
    KV_NUMBER("type", fiscal_memory_report_args, type),
    KV_NUMBER("param1", fiscal_memory_report_args, param1),
    KV_NUMBER("param2", fiscal_memory_report_args, param2),
};
// The define commands use camelCase keys ("vatId"), while kReadVat below uses "vatid".
constexpr DataMember kVat[] = {KV_NUMBER("vatId", vat_args, vatId), KV_NUMBER("vatRate", vat_args, vatRate)};
constexpr DataMember kSection[] = {
    KV_NUMBER("sectionId", section_args, sectionId), KV_TEXT("descr", section_args, descr),
    KV_NUMBER("price", section_args, price),         KV_NUMBER("vatId", section_args, vatId),
    KV_NUMBER("limit", section_args, limit),
};
constexpr DataMember kPlu[] = {
    KV_NUMBER("pluId", plu_args, pluId),         KV_TEXT("descr", plu_args, descr),
    KV_NUMBER("price", plu_args, price),         KV_NUMBER("sectionId", plu_args, sectionId),
    KV_NUMBER("unit", plu_args, unit),           KV_TEXT("barcode", plu_args, barcode),
};
constexpr DataMember kHeaderLine[] = {
    KV_NUMBER("lineNo", header_line_args, lineNo),
    KV_TEXT("descr", header_line_args, descr),
    KV_NUMBER("style", header_line_args, style),
};
constexpr DataMember kTypeValue[] = {
    KV_NUMBER("type", type_value_args, type),
    KV_TEXT("descr", type_value_args, descr),
    KV_NUMBER("value", type_value_args, value),
};
constexpr DataMember kCurrency[] = {
    KV_NUMBER("currencyId", currency_args, currencyId),
    KV_TEXT("descr", currency_args, descr),
    KV_NUMBER("rate", currency_args, rate),
};
constexpr DataMember kReceiptLimit[] = {KV_NUMBER("limit", receipt_limit_args, limit)};
constexpr DataMember kCashier[] = {
    KV_NUMBER("cashierId", cashier_args, cashierId), KV_TEXT("descr", cashier_args, descr),
    KV_TEXT("password", cashier_args, password),     KV_NUMBER("isactive", cashier_args, isactive),
};
constexpr DataMember kDateTime[] = {KV_NUMBER("date", datetime_args, date), KV_NUMBER("time", datetime_args, time)};
constexpr DataMember kReadVat[] = {KV_NUMBER("vatid", read_vat_args, vatid)};
constexpr DataMember kReadSection[] = {KV_NUMBER("sectionid", read_section_args, sectionid)};
constexpr DataMember kReadPlu[] = {KV_NUMBER("pluid", read_plu_args, pluid)};
constexpr DataMember kReadHeaderLine[] = {KV_NUMBER("lineno", read_header_line_args, lineno)};
constexpr DataMember kReadTypeValue[] = {KV_NUMBER("type", read_type_value_args, type)};
constexpr DataMember kReadCurrency[] = {KV_NUMBER("currencyid", read_currency_args, currencyid)};
constexpr DataMember kReadCashier[] = {KV_NUMBER("cashierid", read_cashier_args, cashierid)};
constexpr DataMember kDataQuery[] = {
    KV_NUMBER("index", data_query_args, index),   KV_NUMBER("param1", data_query_args, param1),
    KV_NUMBER("param2", data_query_args, param2), KV_NUMBER("param3", data_query_args, param3),
    KV_NUMBER("param4", data_query_args, param4),
};
// Both passwords are numbers, and the keys contain spaces.
constexpr DataMember kChangePassword[] = {
    KV_NUMBER("old password", change_password_args, old_password),
    KV_NUMBER("new password", change_password_args, new_password),
};
constexpr DataMember kCashierLogin[] = {
    KV_NUMBER("cashierid", cashier_login_args, cashierid),
    KV_TEXT("password", cashier_login_args, password),
};
// The administrator password is a number, while the cashier and technician passwords are text.
constexpr DataMember kAdminLogin[] = {KV_NUMBER("password", admin_login_args, password)};
constexpr DataMember kTechnicianLogin[] = {
    KV_NUMBER("technicianid", technician_login_args, technicianid),
    KV_TEXT("password", technician_login_args, password),
};
constexpr DataMember kReceiptDetails[] = {
    KV_NUMBER("receiptId", receipt_details_args, receiptId),
    KV_NUMBER("blockNo", receipt_details_args, blockNo),
};
constexpr DataMember kPharmacyItem[] = {
    KV_TEXT("tckn", pharmacy_item_args, tckn),
    KV_NUMBER("amount", pharmacy_item_args, amount),
};
constexpr DataMember kInfoLines[] = {
    KV_NUMBER("style", info_lines_args, style),   KV_NUMBER("location", info_lines_args, location),
    KV_NUMBER("length", info_lines_args, length), KV_TEXT("text", info_lines_args, text),
};
constexpr DataMember kBarcode[] = {KV_NUMBER("type", barcode_args, type), KV_TEXT("barcode", barcode_args, barcode)};
constexpr DataMember kDisplayText[] = {
    KV_NUMBER("lcdId", display_text_args, lcdId), KV_TEXT("title", display_text_args, title),
    KV_TEXT("text", display_text_args, text),     KV_NUMBER("mode", display_text_args, mode),
};
constexpr DataMember kFeedPaper[] = {KV_NUMBER("lineNum", feed_paper_args, lineNum)};
// The raster follows as "data", written by hand.
constexpr DataMember kLogoNumbers[] = {
    KV_NUMBER("status", logo_args, status), KV_NUMBER("location", logo_args, location),
    KV_NUMBER("width", logo_args, width),   KV_NUMBER("height", logo_args, height),
};

#undef KV_NUMBER
#undef KV_TEXT

// None writes an empty object; Members writes a table; ItemList writes a count and numbered item
// objects; Logo writes numbers and a hex raster.
enum class Shape : uint8_t { None, Members, ItemList, Logo };

struct DataRow {
    CommandType type;
    Shape shape;
    // For ItemList the members describe one sale_item_args slot, not the whole record.
    std::span<const DataMember> members;  // of the record; of one slot for the item list
};

constexpr DataRow None(CommandType type)
{
    return {type, Shape::None, {}};
}
constexpr DataRow Members(CommandType type, std::span<const DataMember> members)
{
    return {type, Shape::Members, members};
}

// FindRow indexes this array directly by the numeric command type, so row k must hold type k; a
// new type needs its row at that position, and InTypeOrder is asserted at compile time.
constexpr DataRow kRows[] = {
    Members(CommandType::SellItem, kSaleItem),
    Members(CommandType::Payment, kPayment),
    Members(CommandType::ReceiptAdjustment, kAdjustment),
    None(CommandType::VoidReceipt),
    Members(CommandType::Subtotal, kSubtotal),
    Members(CommandType::VoidItem, kItemVoid),
    Members(CommandType::InfoReceipt, kInfoReceipt),
    {CommandType::SellItemList, Shape::ItemList, kSaleItem},
    None(CommandType::OpenReceipt),
    Members(CommandType::ReceiptStatus, kReceiptStatus),
    None(CommandType::DailyZReport),
    Members(CommandType::XOrZReport, kReport),
    Members(CommandType::EjReport, kEjReport),
    Members(CommandType::FiscalMemoryReport, kFiscalMemoryReport),
    Members(CommandType::DefineVat, kVat),
    Members(CommandType::DefineSection, kSection),
    Members(CommandType::DefinePlu, kPlu),
    Members(CommandType::SetHeaderLine, kHeaderLine),
    Members(CommandType::DefineTypeValue, kTypeValue),
    Members(CommandType::DefineCurrency, kCurrency),
    Members(CommandType::SetReceiptLimit, kReceiptLimit),
    Members(CommandType::DefineCashier, kCashier),
    Members(CommandType::SetDateTime, kDateTime),
    Members(CommandType::ReadVat, kReadVat),
    Members(CommandType::ReadSection, kReadSection),
    Members(CommandType::ReadPlu, kReadPlu),
    Members(CommandType::ReadHeaderLine, kReadHeaderLine),
    Members(CommandType::ReadTypeValue, kReadTypeValue),
    Members(CommandType::ReadCurrency, kReadCurrency),
    None(CommandType::ReadReceiptLimit),
    Members(CommandType::ReadCashier, kReadCashier),
    None(CommandType::ReadDateTime),
    None(CommandType::ReadVersion),
    Members(CommandType::DataQuery, kDataQuery),
    Members(CommandType::ChangePassword, kChangePassword),
    Members(CommandType::CashierLogin, kCashierLogin),
    Members(CommandType::AdminLogin, kAdminLogin),
    Members(CommandType::TechnicianLogin, kTechnicianLogin),
    Members(CommandType::ReceiptDetails, kReceiptDetails),
    Members(CommandType::PharmacyItem, kPharmacyItem),
    Members(CommandType::PrintInfoLines, kInfoLines),
    Members(CommandType::PrintBarcode, kBarcode),
    None(CommandType::ReadAllSections),
    None(CommandType::ReadAllVats),
    None(CommandType::CloseBankBatch),
    Members(CommandType::ShowDisplayText, kDisplayText),
    None(CommandType::OpenDrawer),
    Members(CommandType::FeedPaper, kFeedPaper),
    {CommandType::ProgramLogo, Shape::Logo, kLogoNumbers},
};
static_assert(InTypeOrder(kRows));

const DataRow* FindRow(uint32_t commandType)
{
    // A type past the end of the table gives null, which callers treat as an unknown type.
    return commandType < std::size(kRows) ? &kRows[commandType] : nullptr;
}

int32_t ReadNumber(const uint8_t* record, std::size_t offset)
{
    int32_t value;
    // memcpy reads the field whatever the record's alignment, without aliasing the bytes as
    // int32_t.
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// Names are string literals of the tables and need no copy; texts are copied.
void AddMembers(const uint8_t* record, std::span<const DataMember> members, JsonValue& object,
                JsonAllocator& allocator)
{
    // Members are added in table order, which is the key order in the JSON object.
    for (const DataMember& m : members) {
        JsonValue value;
        if (m.width == 0) {
            value.SetInt(ReadNumber(record, m.offset));
        } else {
            // The text stops at the field's first zero or at its full width, and is copied into
            // the allocator.
            const std::string_view text = RecordText(reinterpret_cast<const char*>(record + m.offset), m.width);
            value.SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
        }
        object.AddMember(rapidjson::StringRef(m.name), value, allocator);
    }
}

bool TextsAreUtf8(const uint8_t* record, std::span<const DataMember> members)
{
    return std::all_of(members.begin(), members.end(), [&](const DataMember& m) {
        // Numbers always pass; texts are tested as the same view AddMembers would send.
        return m.width == 0 || IsUtf8(RecordText(reinterpret_cast<const char*>(record + m.offset), m.width));
    });
}

void AddItemList(const uint8_t* record, int32_t count, JsonValue& object, JsonAllocator& allocator)
{
    // "item count" comes first, then one object per slot, keyed "0" to "29".
    object.AddMember("item count", count, allocator);
    const uint8_t* slots = record + offsetof(receipt_items_args, items);
    for (int32_t k = 0; k < count; ++k) {
        // Four bytes hold at most two digits and the zero, enough for k below 30.
        char name[4];
        const int length = std::snprintf(name, sizeof name, "%d", k);
        JsonValue item(rapidjson::kObjectType);
        // Slot k starts k records past items: slot 2 is 2 * sizeof(sale_item_args) bytes in.
        AddMembers(slots + static_cast<std::size_t>(k) * sizeof(sale_item_args), kSaleItem, item, allocator);
        object.AddMember(JsonValue(name, static_cast<rapidjson::SizeType>(length), allocator), item,
                         allocator);
    }
}

void AddLogo(const uint8_t* record, JsonValue& object, JsonAllocator& allocator)
{
    AddMembers(record, kLogoNumbers, object, allocator);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const uint8_t* raster = record + offsetof(logo_args, data);
    std::array<char, 2 * KV_LOGO_RASTER_SIZE> hex;
    for (std::size_t k = 0; k < KV_LOGO_RASTER_SIZE; ++k) {
        // Each raster byte becomes two uppercase hex digits, high nibble first: 0x3C gives "3C".
        hex[2 * k] = kDigits[raster[k] >> 4];
        hex[2 * k + 1] = kDigits[raster[k] & 0x0F];
    }
    // The length is passed explicitly, so the hex array needs no terminator.
    object.AddMember("data", JsonValue(hex.data(), static_cast<rapidjson::SizeType>(hex.size()), allocator),
                     allocator);
}

}  // namespace

bool CommandHasMembers(uint32_t commandType)
{
    const DataRow* row = FindRow(commandType);
    // This is false both for an unknown type and for a type whose data object is empty.
    return row != nullptr && row->shape != Shape::None;
}

CommandDataResult WriteCommandData(uint32_t commandType, const void* record, JsonValue& data,
                                   JsonAllocator& allocator)
{
    const DataRow* row = FindRow(commandType);
    if (row == nullptr) {
        return CommandDataResult::UnknownType;
    }
    // Types with a None shape get an empty object without the record being read, so a null record
    // is accepted for them.
    JsonValue object(rapidjson::kObjectType);
    if (row->shape == Shape::None) {
        data = object.Move();
        return CommandDataResult::Written;
    }
    // Every other shape reads the record, so a null record is refused before anything is written.
    if (record == nullptr) {
        return CommandDataResult::MissingRecord;
    }
    const auto* bytes = static_cast<const uint8_t*>(record);
    switch (row->shape) {
    case Shape::Members:
        AddMembers(bytes, row->members, object, allocator);
        break;
    case Shape::ItemList: {
        // The count decides how many slots are read: one command carries at
        // most 30, whatever room the caller's record has.
        const int32_t count = ReadNumber(bytes, offsetof(receipt_items_args, item_count));
        // Example: a count of 31 returns ItemCountOutOfRange and leaves data untouched.
        if (count < 0 || count > KV_RECEIPT_ITEMS_PER_COMMAND) {
            return CommandDataResult::ItemCountOutOfRange;
        }
        AddItemList(bytes, count, object, allocator);
        break;
    }
    case Shape::Logo:
        AddLogo(bytes, object, allocator);
        break;
    case Shape::None:
        break;
    }
    // data is replaced only here and for None shapes; every failure leaves the caller's value as
    // it was.
    data = object.Move();
    return CommandDataResult::Written;
}

bool RecordTextsAreUtf8(uint32_t commandType, const void* record)
{
    const DataRow* row = FindRow(commandType);
    // With an unknown type or no record there is nothing to check, so the result is true.
    if (row == nullptr || record == nullptr)
        return true;
    const auto* bytes = static_cast<const uint8_t*>(record);
    switch (row->shape) {
    case Shape::Members:
        return TextsAreUtf8(bytes, row->members);
    case Shape::ItemList: {
        // The count is clamped to 0–30 here, whereas WriteCommandData refuses such a count; only
        // the slots that could be sent are checked.
        const int32_t count = std::clamp(ReadNumber(bytes, offsetof(receipt_items_args, item_count)), 0,
                                         KV_RECEIPT_ITEMS_PER_COMMAND);
        const uint8_t* slots = bytes + offsetof(receipt_items_args, items);
        for (int32_t k = 0; k < count; ++k) {
            if (!TextsAreUtf8(slots + static_cast<std::size_t>(k) * sizeof(sale_item_args), kSaleItem))
                return false;
        }
        return true;
    }
    // The logo raster is written as hex, not as text, so it is not checked.
    case Shape::Logo:
    case Shape::None:
        break;
    }
    return true;
}

void serialize_sale_item(const sale_item_args& item, JsonValue& object, JsonAllocator& allocator)
{
    // Gives one sale item the same keys and order as a SellItem command's data.
    AddMembers(reinterpret_cast<const uint8_t*>(&item), kSaleItem, object, allocator);
}

void serialize_merchant_logo(const logo_args& logo, JsonValue& object, JsonAllocator& allocator)
{
    // Gives the same numbers and hex raster as a ProgramLogo command's data.
    AddLogo(reinterpret_cast<const uint8_t*>(&logo), object, allocator);
}

std::string_view RecordText(const char* field, std::size_t width)
{
    // A field needs no terminator: when all width bytes are non-zero, the whole width is the text.
    const auto* zero = static_cast<const char*>(std::memchr(field, 0, width));
    const std::size_t length = zero != nullptr ? static_cast<std::size_t>(zero - field) : width;
    return {field, Utf8CompletePrefix(field, length)};
}

void PutRecordText(std::span<char> field, const char* text)
{
    // The zero fill pads the field; a text that fills it completely has no terminator.
    std::fill(field.begin(), field.end(), '\0');
    if (text == nullptr) {
        return;
    }
    // strnlen reads at most the field's size from text.
    std::size_t length = strnlen(text, field.size());
    // Only a cut can split a character; a text that fits is copied as it is.
    if (length == field.size() && text[length] != '\0') {
        length = Utf8CompletePrefix(text, length);
    }
    std::memcpy(field.data(), text, length);
}


int32_t RecordDate(int32_t day, int32_t month, int32_t year)
{
    // The result is day first: day 5, month 6, year 123 gives 50623. The double modulo keeps the
    // year's two digits non-negative, so a year of -1 gives 99.
    return day * 10000 + month * 100 + (year % 100 + 100) % 100;
}

}  // namespace kv
