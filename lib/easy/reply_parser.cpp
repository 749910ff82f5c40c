// Reading a reply's members into the record of its command, by tables of the
// records' fields built with offsetof.
#include "reply_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common.h"
#include "easy_context.h"
#include "easy_log.h"
#include "reply_fields.h"
#include "reply_records.h"

namespace kv::easy {
namespace {

// Writes the field when its member is there with the right type.
bool ApplyField(const JsonValue& reply, Bytes record, const FieldRule& f)
{
    // Only a zero status from json_get_string_member leads to a write, so a text member that is
    // missing or not a string leaves the field as the caller set it. Fixed text goes through
    // PutFixedText over the rule's whole size, and Terminated text through CopyTerminated into
    // size bytes.
    if (f.kind == FieldKind::Terminated || f.kind == FieldKind::Fixed) {
        std::string text;
        if (json_get_string_member(&reply, f.member, text) != 0)
            return false;
        if (f.kind == FieldKind::Fixed)
            PutFixedText(record, f.offset, f.size, text);
        else
            CopyTerminated(reinterpret_cast<char*>(record + f.offset), f.size, text);
        return true;
    }
    // Every non-text kind reads the member as a 32-bit integer through IntegerOf, and an absent or
    // non-integer member returns false before any write. Real stores the integer divided by the
    // rule's divisor, which is 100 for money, 1000 for quantities and 10000 for currency rates in
    // the tables below.
    const std::optional<int32_t> value = IntegerOf(FindMember(&reply, f.member));
    if (!value)
        return false;
    if (f.kind == FieldKind::Int)
        PutInt(record, f.offset, *value);
    else if (f.kind == FieldKind::Real)
        PutReal(record, f.offset, *value / f.divisor);
    else if (*value == 1 || *value == 2)
        PutInt(record, f.offset, *value == 1 ? 1 : 0);
    return true;
}

// Each rule writes at its offsetof position in payment_result. The table's order sets only the
// order of the writes and has no tie to the order of members in the reply. The receipt status rule
// is the only one built directly with its kind instead of through a helper.
constexpr FieldRule kPaymentFields[] = {
    {"receipt status", FieldKind::PaymentState, offsetof(payment_result, receipt_state)},
    RealField("change", offsetof(payment_result, change), 100),
    IntField("date", offsetof(payment_result, date), false),
    IntField("time", offsetof(payment_result, time), false),
    IntField("receiptNo", offsetof(payment_result, receipt_no), false),
    IntField("zNo", offsetof(payment_result, z_no), false),
    RealField("totalVat", offsetof(payment_result, total_vat), 100, false),
    RealField("netTotal", offsetof(payment_result, net_total), 100, false),
    RealField("paymentCash", offsetof(payment_result, payment_cash), 100, false),
    RealField("paymentCCard", offsetof(payment_result, payment_ccard), 100, false),
    RealField("paymentCredit", offsetof(payment_result, payment_credit), 100, false),
    RealField("paymentCurrency", offsetof(payment_result, payment_currency), 100, false),
    IntField("itemCount", offsetof(payment_result, item_count), false),
};
// Records that hold a single value put their one field at offset 0, and ReplyLayouts sizes them as
// a plain double or int32_t.
constexpr FieldRule kSubtotalFields[] = {RealField("amount", 0, 100)};
constexpr FieldRule kReceiptIdFields[] = {IntField("receipt id", 0)};
constexpr FieldRule kReceiptStatusFields[] = {IntField("receipt status", 0)};
constexpr FieldRule kVatFields[] = {IntField("vatId", offsetof(vat_reply, vatId)),
                                    IntField("vatRate", offsetof(vat_reply, vatRate))};
// The section name is copied as terminated text into 32 bytes.
constexpr FieldRule kSectionFields[] = {
    TextField("descr", FieldKind::Terminated, offsetof(TSectionTable, descr), 32),
    IntField("sectionId", offsetof(TSectionTable, id)),
    RealField("price", offsetof(TSectionTable, price), 100),
    IntField("vatId", offsetof(TSectionTable, vat_id)),
    RealField("limit", offsetof(TSectionTable, limit), 100),
};
// The register's PLU name and barcode have 16 bytes: both fill their fields
// whole.
constexpr FieldRule kPluFields[] = {
    TextField("descr", FieldKind::Fixed, offsetof(plu_entry, descr), 16, false),
    IntField("pluId", offsetof(plu_entry, plu_id), false),
    RealField("price", offsetof(plu_entry, price), 100, false),
    IntField("sectionId", offsetof(plu_entry, section_id), false),
    TextField("barcode", FieldKind::Fixed, offsetof(plu_entry, barcode), 16),
};
constexpr FieldRule kHeaderFields[] = {
    TextField("descr", FieldKind::Terminated, offsetof(THeaderInfo, descr), 32),
    IntField("lineNo", offsetof(THeaderInfo, line_no)),
    IntField("style", offsetof(THeaderInfo, style)),
};
// The rate is divided by 10000 rather than the 100 used for money fields.
constexpr FieldRule kCurrencyFields[] = {
    TextField("descr", FieldKind::Terminated, offsetof(TCurrencyTable, descr), 32),
    IntField("currencyId", offsetof(TCurrencyTable, id)),
    RealField("rate", offsetof(TCurrencyTable, rate), 10000),
};
constexpr FieldRule kReceiptLimitFields[] = {RealField("limit", 0, 100)};
// The password is written by CashierPassword, only with name and id.
constexpr FieldRule kCashierFields[] = {
    TextField("descr", FieldKind::Terminated, offsetof(TCashierInfo, descr), 32),
    IntField("cashierId", offsetof(TCashierInfo, id)),
    IntField("isactive", offsetof(TCashierInfo, status)),
};
// This one constant is both the field's size and the record size in ReplyLayouts, so the version
// record is nothing but those 32 bytes of fixed text.
constexpr std::size_t kVersionSize = 32;
constexpr FieldRule kVersionFields[] = {TextField("version", FieldKind::Fixed, 0, kVersionSize)};
// The quantity is divided by 1000 and the amount by 100.
constexpr FieldRule kPluSaleFields[] = {
    IntField("pluNo", offsetof(TPluSaleRecord, plu_no)),
    RealField("qty", offsetof(TPluSaleRecord, qty), 1000),
    RealField("amount", offsetof(TPluSaleRecord, amount), 100),
};
constexpr FieldRule kOldDailyFields[] = {
    IntField("z index", offsetof(TOldDailyData, z_index)),
    IntField("ej no", offsetof(TOldDailyData, ej_no)),
    IntField("date", offsetof(TOldDailyData, date)),
    IntField("time", offsetof(TOldDailyData, time)),
    IntField("z total", offsetof(TOldDailyData, z_total)),
    IntField("z total vat", offsetof(TOldDailyData, z_total_vat)),
    IntField("cumulative total", offsetof(TOldDailyData, cumulative_total)),
    IntField("cumulative vat", offsetof(TOldDailyData, cumulative_vat)),
};
// Each use expands to four integer rules whose member names join the prefix to a suffix. For
// example, KV_EJ_GROUP("firstZ", first_z) reads "firstZ z no" into first_z_z_no.
#define KV_EJ_GROUP(prefix, field)                                        \
    IntField(prefix " z no", offsetof(TEJDetailsData, field##_z_no)),          \
        IntField(prefix " receipt no", offsetof(TEJDetailsData, field##_receipt_no)), \
        IntField(prefix " date", offsetof(TEJDetailsData, field##_date)),      \
        IntField(prefix " time", offsetof(TEJDetailsData, field##_time))
// The four groups give 16 rules in all.
constexpr FieldRule kEjDetailsFields[] = {
    KV_EJ_GROUP("firstZ", first_z),
    KV_EJ_GROUP("lastZ", last_z),
    KV_EJ_GROUP("firstSale", first_sale),
    KV_EJ_GROUP("lastSale", last_sale),
};
#undef KV_EJ_GROUP
constexpr FieldRule kEjQueryFields[] = {
    IntField("index", offsetof(ej_query_reply, index)),
    IntField("begin line no", offsetof(ej_query_reply, begin_line)),
    IntField("end line no", offsetof(ej_query_reply, end_line)),
};
// The line text is a heap copy, written by EjLineText.
constexpr FieldRule kEjLineFields[] = {
    IntField("index", offsetof(ej_line_reply, index)),
    IntField("line no", offsetof(ej_line_reply, line_no)),
    IntField("style", offsetof(ej_line_reply, style)),
};
constexpr FieldRule kActiveCashierFields[] = {
    IntField("index", offsetof(active_cashier_reply, index)),
    IntField("value", offsetof(active_cashier_reply, value)),
};

// Runs after kCashierFields. It returns -1 only when "password" cannot be read as a string. The
// password is written only when "descr" and "cashierId" also read, and otherwise the function
// returns 0 with the password field untouched.
int CashierPassword(const JsonValue& reply, Bytes record)
{
    std::string password;
    if (json_get_string_member(&reply, "password", password) != 0)
        return -1;
    std::string descr;
    int32_t id = 0;
    if (json_get_string_member(&reply, "descr", descr) == 0 && json_get_int_member(&reply, "cashierId", id) == 0)
        PutFixedText(record, offsetof(TCashierInfo, password), sizeof(TCashierInfo::password), password);
    return 0;
}

// A missing "line string" returns -1 and leaves line_text as the caller set it. Otherwise the
// strdup'd pointer's bytes are copied into the record with memcpy, because the record is reached
// as raw bytes at an offset.
int EjLineText(const JsonValue& reply, Bytes record)
{
    std::string text;
    if (json_get_string_member(&reply, "line string", text) != 0)
        return -1;
    char* copy = strdup(text.c_str());
    std::memcpy(record + offsetof(ej_line_reply, line_text), &copy, sizeof copy);
    return 0;
}

// Ties a command type, and a query kind for the data query, to its record size, its table of field
// rules and an optional extra reader. The extra reader's result is added to the table's count.
struct ReplyLayout {
    CommandType commandType;
    int queryKind;  // -1: any (types other than the data query)
    std::size_t size;
    std::span<const FieldRule> fields;
    int (*extra)(const JsonValue& reply, Bytes record) = nullptr;
};

// The function-local static is built once, on the first call. FindLayout returns the first match,
// so an entry with -1 would hide any later entry for the same command type. Every data query entry
// therefore names its kind.
std::span<const ReplyLayout> ReplyLayouts()
{
    static const ReplyLayout layouts[] = {
        {CommandType::Payment, -1, sizeof(payment_result), kPaymentFields},
        {CommandType::Subtotal, -1, sizeof(double), kSubtotalFields},
        {CommandType::OpenReceipt, -1, sizeof(int32_t), kReceiptIdFields},
        {CommandType::ReceiptStatus, -1, sizeof(int32_t), kReceiptStatusFields},
        {CommandType::ReadVat, -1, sizeof(vat_reply), kVatFields},
        {CommandType::ReadSection, -1, sizeof(TSectionTable), kSectionFields},
        {CommandType::ReadPlu, -1, sizeof(plu_entry), kPluFields},
        {CommandType::ReadHeaderLine, -1, sizeof(THeaderInfo), kHeaderFields},
        {CommandType::ReadCurrency, -1, sizeof(TCurrencyTable), kCurrencyFields},
        {CommandType::ReadReceiptLimit, -1, sizeof(double), kReceiptLimitFields},
        {CommandType::ReadCashier, -1, sizeof(TCashierInfo), kCashierFields, CashierPassword},
        {CommandType::ReadVersion, -1, kVersionSize, kVersionFields},
        {CommandType::DataQuery, kQueryCurrentDailyData, sizeof(TDailyData), DailyDataFields(), DailyDataLists},
        {CommandType::DataQuery, kQueryPastDailyData, sizeof(TDailyData), DailyDataFields(), DailyDataLists},
        {CommandType::DataQuery, kQueryPluSale, sizeof(TPluSaleRecord), kPluSaleFields},
        {CommandType::DataQuery, kQueryOldDailyData, sizeof(TOldDailyData), kOldDailyFields},
        {CommandType::DataQuery, kQueryEjDetails, sizeof(TEJDetailsData), kEjDetailsFields},
        {CommandType::DataQuery, kQueryEjReport, sizeof(ej_query_reply), kEjQueryFields},
        {CommandType::DataQuery, kQueryEjLine, sizeof(ej_line_reply), kEjLineFields, EjLineText},
        {CommandType::DataQuery, kQueryActiveCashier, sizeof(active_cashier_reply), kActiveCashierFields},
        {CommandType::ReceiptDetails, -1, sizeof(receipt_details_block), ReceiptDetailsFields(), ReceiptDetailsLists},
        {CommandType::ReadAllSections, -1, sizeof(sections_table), SectionsTableFields(), SectionsTableList},
        {CommandType::ReadAllVats, -1, sizeof(vats_table), VatsTableFields(), VatsTableList},
    };
    return layouts;
}

// A linear search over ReplyLayouts. For example, DataQuery with a kind that no entry names
// returns nullptr, and so does any command type not in the list.
const ReplyLayout* FindLayout(CommandType commandType, int queryKind)
{
    for (const ReplyLayout& layout : ReplyLayouts()) {
        if (layout.commandType == commandType && (layout.queryKind == -1 || layout.queryKind == queryKind))
            return &layout;
    }
    return nullptr;
}

// Holds the context mutex across both the lookup and the strdup, so the message cannot change
// while it is being copied. The copy is malloc'd for the caller to free, and the result is nullptr
// for a terminal with no device entry.
char* CopyOfLastMessage(const char* terminal)
{
    easy_context& context = Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    const device_entry* entry = context.FindDevice(TerminalKey(terminal));
    return entry != nullptr ? strdup(entry->last_message) : nullptr;
}

}  // namespace

// Every rule is tried even after a failure. A failure lowers the result only for a counted rule,
// so two counted misses and one uncounted miss give -2.
int ApplyFields(const JsonValue& reply, Bytes record, std::span<const FieldRule> fields)
{
    int result = 0;
    for (const FieldRule& f : fields) {
        if (!ApplyField(reply, record, f) && f.counted)
            --result;
    }
    return result;
}

// Nothing for command types, or data query kinds, that FindLayout does not know.
std::optional<std::size_t> ReplyRecordSize(CommandType commandType, int queryKind)
{
    const ReplyLayout* layout = FindLayout(commandType, queryKind);
    return layout != nullptr ? std::optional<std::size_t>(layout->size) : std::nullopt;
}

int parse_command_response(const char* terminal, const char* reply, CommandType commandType, int queryKind,
                           void* record, std::size_t recordSize, char** errorText)
{
    // The command status is recorded before any JSON is read. A nonzero status is returned as it
    // is, and the record is left untouched.
    const int status = record_command_status(terminal, reply);
    if (status != 0) {
        if (errorText != nullptr)
            *errorText = CopyOfLastMessage(terminal);
        return status;
    }
    const std::unique_ptr<JsonDocument> document = load_json(reply);
    // The error is logged only when the reply parsed but is not an object. A reply that fails to
    // parse returns the same error without a log entry here.
    if (!document || !document->IsObject()) {
        if (document)
            EASY_LOG(Error, "parse_command_response", "Not a json object");
        return KV_ERROR_GENERIC;
    }
    // The layout is looked up before the record is checked. A command with no layout therefore
    // returns 0 even when the record is NULL.
    const ReplyLayout* layout = FindLayout(commandType, queryKind);
    if (layout == nullptr)
        return 0;
    // This check comes before any write, so a buffer that is too small is never partly filled.
    if (record == nullptr || recordSize < layout->size)
        return KV_ERROR_GENERIC;
    const Bytes bytes = static_cast<Bytes>(record);
    // The result is the table's count plus the extra reader's 0 or -1. For example, one counted
    // miss and a missing password give -2.
    int result = ApplyFields(*document, bytes, layout->fields);
    if (layout->extra != nullptr)
        result += layout->extra(*document, bytes);
    return result;
}

}  // namespace kv::easy
