// Replies with lists: the daily data, a block of receipt details, and the
// section and VAT tables. Every list stops at its record's room, whatever the
// reply holds.
#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "reply_fields.h"
#include "reply_records.h"

namespace kv::easy {
namespace {

// Daily members are not counted, so missing ones leave their fields alone without lowering the
// result. Reals are divided by 100.
#define KV_DAILY_INT(member, field) IntField(member, offsetof(TDailyData, field), false)
#define KV_DAILY_REAL(member, field) RealField(member, offsetof(TDailyData, field), 100, false)

// The member names are the daemon's, misspellings included.
constexpr FieldRule kDailyFields[] = {
    KV_DAILY_INT("date", curr_date),
    KV_DAILY_INT("time", curr_time),
    KV_DAILY_INT("receipt no", receipt_no),
    KV_DAILY_INT("z no", z_no),
    KV_DAILY_INT("ej no", ej_no),
    KV_DAILY_REAL("surcharge qty", surcharge_quantity),
    KV_DAILY_REAL("discount qty", discount_quantity),
    KV_DAILY_REAL("item cancel qty", itemcancel_quantity),
    KV_DAILY_INT("fiscal receipt num", fiscal_receipt_num),
    KV_DAILY_INT("nonfiscal receipt num", nonfiscal_receipt_num),
    KV_DAILY_INT("sale Receipt num", sale_receipt_num),
    KV_DAILY_INT("void receipt num", void_receipt_num),
    KV_DAILY_INT("invioce receipt num", invoice_receipt_num),
    KV_DAILY_INT("food receipt num", food_receipt_num),
    KV_DAILY_INT("parking receipt num", parking_receipt_num),
    KV_DAILY_REAL("surcharge total", surcharge_total),
    KV_DAILY_REAL("discount total", discount_total),
    KV_DAILY_REAL("cash total", cash_total),
    KV_DAILY_REAL("credit total", credit_total),
    KV_DAILY_REAL("credit card total", creditcard_total),
    KV_DAILY_REAL("void receipt total", void_receipt_total),
    KV_DAILY_REAL("item cancel total", itemcancel_total),
    KV_DAILY_REAL("invioce receipt total", invoice_receipt_total),
    KV_DAILY_REAL("food receipt total", food_receipt_total),
    KV_DAILY_REAL("z total", z_total),
    KV_DAILY_REAL("z total vat", z_totalvat),
    KV_DAILY_REAL("cumulative total", cumulative_total),
    KV_DAILY_REAL("cumulative vat", cumulative_vat),
};
#undef KV_DAILY_INT
#undef KV_DAILY_REAL

// Where a field of the details lies in the block.
constexpr std::size_t InDetails(std::size_t offset)
{
    // The block's details sit inside it, so field offsets of TSaleReceiptDetails are shifted by
    // the offset of details.
    return offsetof(receipt_details_block, details) + offset;
}

// Receipt members are counted: each missing one lowers the parse result by one.
#define KV_BLOCK_INT(member, field) IntField(member, InDetails(offsetof(TSaleReceiptDetails, field)))
#define KV_BLOCK_REAL(member, field) RealField(member, InDetails(offsetof(TSaleReceiptDetails, field)), 100)

// itemCount goes to the block's own count. totalItemCount goes to the details' item_count, which
// holds the whole receipt's count across blocks.
constexpr FieldRule kReceiptDetailsFields[] = {
    IntField("blockCount", offsetof(receipt_details_block, block_count)),
    IntField("currentBlock", offsetof(receipt_details_block, current_block), false),
    IntField("itemCount", offsetof(receipt_details_block, item_count)),
    KV_BLOCK_INT("date", rec_date),
    KV_BLOCK_INT("time", rec_time),
    KV_BLOCK_INT("receiptNo", receipt_no),
    KV_BLOCK_INT("zNo", z_no),
    KV_BLOCK_REAL("totalVat", total_vat),
    KV_BLOCK_REAL("netTotal", net_total),
    KV_BLOCK_REAL("paymentCash", payment_cash),
    KV_BLOCK_REAL("paymentCCard", payment_ccard),
    KV_BLOCK_REAL("paymentCredit", payment_credit),
    KV_BLOCK_REAL("paymentCurrency", payment_currency),
    KV_BLOCK_INT("totalItemCount", item_count),
};
#undef KV_BLOCK_INT
#undef KV_BLOCK_REAL

constexpr FieldRule kSectionsTableFields[] = {IntField("sectionCount", offsetof(sections_table, count))};
constexpr FieldRule kVatsTableFields[] = {IntField("vatCount", offsetof(vats_table, count))};

// Writes the array member's elements (scaled) into a double array of `room`
// entries; the number of elements in the reply, all of them.
int32_t PutScaledArray(const JsonValue& reply, const char* member, Bytes record, std::size_t offset,
                       std::size_t room, double divisor)
{
    // A member that is missing or not an integer array writes nothing and gives 0.
    std::vector<int32_t> values;
    if (json_get_int_array_member(&reply, member, values) != 0)
        return 0;
    // The divisor is a double, so the division is not truncated: 1234 with divisor 100 gives
    // 12.34.
    for (std::size_t i = 0; i < std::min(values.size(), room); ++i)
        PutReal(record, offset + i * sizeof(double), values[i] / divisor);
    // The full reply count is returned even past the room. With a room of 12 and 15 amounts, 12
    // are written and 15 is returned.
    return static_cast<int32_t>(values.size());
}

void PutTextArray(const JsonValue& reply, const char* member, Bytes record, std::size_t offset, std::size_t room,
                  std::size_t width)
{
    std::vector<std::string> texts;
    // The read's result is not checked. Only the texts the vector holds are written.
    json_get_string_array_member(&reply, member, texts);
    for (std::size_t i = 0; i < std::min(texts.size(), room); ++i)
        PutFixedText(record, offset + i * width, width, texts[i]);
}

// A count member of the reply; lists follow only a count of 1 or more.
bool ListFollows(const JsonValue& reply, const char* countMember)
{
    // A missing or non-integer count is taken as 0, so no list is read.
    return IntegerOf(FindMember(&reply, countMember)).value_or(0) >= 1;
}

// kRoom is the number of elements in the array type, taken from the record's own declaration.
template <typename Array>
constexpr std::size_t kRoom = std::extent_v<Array>;

// Writes convert(node) for each node into an array of `room` entries at
// offset; nodes beyond the room are dropped.
template <typename Node, typename Convert>
void PutEntries(Bytes record, std::size_t offset, std::size_t room, const std::vector<Node>& nodes, Convert convert)
{
    for (std::size_t i = 0; i < std::min(nodes.size(), room); ++i) {
        const auto entry = convert(nodes[i]);
        // The entry type must match the element of the target array, since its size sets the
        // stride. memcpy is used because the records are packed.
        std::memcpy(record + offset + i * sizeof entry, &entry, sizeof entry);
    }
}

}  // namespace

std::span<const FieldRule> DailyDataFields()
{
    return kDailyFields;
}

int DailyDataLists(const JsonValue& reply, Bytes record)
{
    // Each list's room comes from the size of its array in TDailyData.
    constexpr std::size_t sections = kRoom<decltype(TDailyData::section_amount)>;
    constexpr std::size_t currencies = kRoom<decltype(TDailyData::currency_total)>;
    constexpr std::size_t vats = kRoom<decltype(TDailyData::vat_total)>;
    // The entry counts stored are the reply's counts, which may exceed what was written.
    PutInt(record, offsetof(TDailyData, section_entry_count),
           PutScaledArray(reply, "section amount", record, offsetof(TDailyData, section_amount), sections, 100));
    // Names and quantities set no count, so their lengths may differ from the amounts'.
    PutTextArray(reply, "section name", record, offsetof(TDailyData, section_name), sections,
                 sizeof TDailyData::section_name[0]);
    PutScaledArray(reply, "section qty", record, offsetof(TDailyData, section_quantity), sections, 100);
    // Currency totals are scaled by 10000, not 100.
    PutInt(record, offsetof(TDailyData, currency_entry_count),
           PutScaledArray(reply, "currency total", record, offsetof(TDailyData, currency_total), currencies, 10000));
    PutTextArray(reply, "currency name", record, offsetof(TDailyData, currency_name), currencies,
                 sizeof TDailyData::currency_name[0]);
    PutScaledArray(reply, "currency total in local", record, offsetof(TDailyData, currency_totalinlocal), currencies,
                   10000);
    PutInt(record, offsetof(TDailyData, vat_entry_count),
           PutScaledArray(reply, "vat total", record, offsetof(TDailyData, vat_total), vats, 100));
    PutScaledArray(reply, "vat rate", record, offsetof(TDailyData, vat_rate), vats, 100);
    PutScaledArray(reply, "vat total vat", record, offsetof(TDailyData, vat_totalvat), vats, 100);
    // Missing lists never lower the daily data's result.
    return 0;
}

std::span<const FieldRule> ReceiptDetailsFields()
{
    return kReceiptDetailsFields;
}

int ReceiptDetailsLists(const JsonValue& reply, Bytes record)
{
    // With no items, the payment list is not read either, and the result stays 0.
    if (!ListFollows(reply, "totalItemCount"))
        return 0;
    std::vector<receipt_item_node> items;
    json_get_receipt_items(&reply, "Items", items);
    PutEntries(record, InDetails(offsetof(TSaleReceiptDetails, items)), kReceiptDetailsRoom, items,
               [](const receipt_item_node& n) {
                   receipt_detail_item item{};
                   std::memcpy(item.descr, n.descr, sizeof item.descr);
                   // Quantities are scaled by 10000 and money by 100, the same factors the counted
                   // reals use.
                   item.qty = n.qty / 10000.0;
                   item.price = n.price / 100.0;
                   item.section = n.section;
                   item.plu = n.plu;
                   item.discount = n.discount / 100.0;
                   item.surcharge = n.surcharge / 100.0;
                   return item;
               });

    int32_t paymentCount = 0;
    // The items are already written when a missing paymentItemCount makes the result -1.
    if (json_get_int_member(&reply, "paymentItemCount", paymentCount) != 0)
        return -1;
    // The count is stored even when it is zero or negative. No payment list is read in that case.
    PutInt(record, InDetails(offsetof(TSaleReceiptDetails, payment_item_count)), paymentCount);
    if (paymentCount < 1)
        return 0;
    std::vector<payment_detail_node> payments;
    json_get_payment_details(&reply, "paymentDetail", payments);
    PutEntries(record, InDetails(offsetof(TSaleReceiptDetails, payment_details)), kReceiptDetailsRoom, payments,
               [](const payment_detail_node& n) {
                   receipt_payment_detail line{};
                   std::memcpy(line.descr, n.descr, sizeof line.descr);
                   line.type = n.type;
                   line.operator_id = n.operatorId;
                   line.amount = n.amount / 100.0;
                   return line;
               });
    return 0;
}

std::span<const FieldRule> SectionsTableFields()
{
    return kSectionsTableFields;
}

int SectionsTableList(const JsonValue& reply, Bytes record)
{
    if (!ListFollows(reply, "sectionCount"))
        return 0;
    std::vector<section_node> nodes;
    json_get_sections(&reply, "Sections", nodes);
    PutEntries(record, offsetof(sections_table, sections), kRoom<decltype(sections_table::sections)>, nodes,
               [](const section_node& n) {
                   TSectionTable entry{};
                   std::memcpy(entry.descr, n.descr, sizeof entry.descr);
                   entry.id = n.sectionId;
                   // Price and limit are divided by 100, as the other amounts are.
                   entry.price = n.price / 100;
                   entry.vat_id = n.vatid;
                   entry.limit = n.limit / 100;
                   return entry;
               });
    return 0;
}

std::span<const FieldRule> VatsTableFields()
{
    return kVatsTableFields;
}

int VatsTableList(const JsonValue& reply, Bytes record)
{
    if (!ListFollows(reply, "vatCount"))
        return 0;
    std::vector<vat_node> nodes;
    json_get_vats(&reply, "Vats", nodes);
    PutEntries(record, offsetof(vats_table, vats), kRoom<decltype(vats_table::vats)>, nodes, [](const vat_node& n) {
        vat_entry entry{};
        entry.vat_id = n.vatid;
        // The VAT rate is copied unscaled, unlike the daily data's "vat rate", which is divided by
        // 100.
        entry.rate = n.vatRate;
        return entry;
    });
    return 0;
}

}  // namespace kv::easy
