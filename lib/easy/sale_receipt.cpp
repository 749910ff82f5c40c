// One sale receipt: opening it (with the section/VAT cache), items by section
// or by VAT rate, voids, adjustments, the subtotal and the receipt's state.
#include <cstdint>
#include <cstring>

#include "command_runner.h"
#include "easy_context.h"
#include "easy_log.h"
#include "section_vat_cache.h"

namespace kv::easy {
namespace {

struct ItemIn {
    const char* descr;
    int plu;
    double qty;
    int section;
    double price;
};

struct ItemVoidIn {
    const char* descr;
    double price;
    int section;
    double qty;
};

struct AdjustmentIn {
    const char* descr;
    int mode;
    int type;
    double amount;
    int index;
};

struct SubtotalIn {
    int operation;
};

constexpr Command<ItemIn, sale_item_args> kSellItem{
    .shape = {.label = "KV_print_receipt_product_item", .type = CommandType::SellItem},
    .checks = {{TextOver<&ItemIn::descr, kDescriptionLength>, KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
               {SectionOutside<&ItemIn::section>, KV_ERROR_PRODUCT_ITEM_INVALID_SECTION}},
    .fill =
        [](const ItemIn& in, sale_item_args& r) {
            // CopyFixed is bounded by sizeof r.descr, so the record's description field is never
            // overrun, however long in.descr is.
            CopyFixed(r.descr, sizeof r.descr, in.descr);
            r.section = in.section;
            // The && chain stops at the first conversion that refuses, so a bad quantity leaves
            // price and plu unwritten and the fill reports false; the order is quantity, then
            // price, then plu.
            return PutQuantity(in.qty, r.qty) && PutMoney(in.price, r.price) && PutId(in.plu, r.plu);
        },
};

// VoidReceipt has a None row in the command data table, so the command is sent with an empty
// "data" object and needs no record.
constexpr Command<NoInput> kVoidReceipt{.shape = {.label = "KV_print_receipt_void", .type = CommandType::VoidReceipt}};

// Runs the same description and section checks as a sale, but has no plu: item_void_args carries
// only descr, qty, price and section.
constexpr Command<ItemVoidIn, item_void_args> kVoidItem{
    .shape = {.label = "KV_print_item_void", .type = CommandType::VoidItem},
    .checks = {{TextOver<&ItemVoidIn::descr, kDescriptionLength>, KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
               {SectionOutside<&ItemVoidIn::section>, KV_ERROR_PRODUCT_ITEM_INVALID_SECTION}},
    .fill =
        [](const ItemVoidIn& in, item_void_args& r) {
            CopyFixed(r.descr, sizeof r.descr, in.descr);
            r.section = in.section;
            return PutQuantity(in.qty, r.qty) && PutMoney(in.price, r.price);
        },
};

// A description of up to 24 bytes is taken; the register gets its first 16.
constexpr Command<AdjustmentIn, adjustment_args> Adjustment(const char* label)
{
    // Both adjustment commands built here share the ReceiptAdjustment type and so one member
    // table; only the label differs.
    return {
        .shape = {.label = label, .type = CommandType::ReceiptAdjustment},
        .checks = {{TextOver<&AdjustmentIn::descr, kDescriptionLength>, KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH}},
        .fill =
            [](const AdjustmentIn& in, adjustment_args& r) {
                CopyFixed(r.descr, sizeof r.descr, in.descr);
                r.type = in.type;
                r.index = in.index;
                r.mode = in.mode;
                // type, index and mode are copied as given, with no range check here; only the
                // amount can make the fill fail.
                return PutMoney(in.amount, r.amount);
            },
    };
}
// Used by KV_receipt_adjustment, which always passes index 0.
constexpr auto kAdjustment = Adjustment("KV_receipt_adjustment");
// Used by KV_receipt_adjustment_by_section, which passes the caller's index.
constexpr auto kAdjustmentBySection = Adjustment("KV_receipt_adjustment_by_section");

// The reply is parsed into a double, and deliver copies it whole into the caller's subtotal
// pointer.
constexpr Command<SubtotalIn, subtotal_args, double, double> kSubtotal{
    .shape = {.label = "KV_receipt_subtotal",
              .type = CommandType::Subtotal,
              .reply = ReplyMode::Parsed,
              .onParseFailure = ParseFailure::Unchanged},
    .fill =
        [](const SubtotalIn& in, subtotal_args& r) {
            // operation is passed through unchecked, so this fill never fails.
            r.operation = in.operation;
            return true;
        },
    .deliver = CopyWhole<double>,
};

// A shape only, with no fill: KV_begin_sale_receipt sends it with a null record (OpenReceipt has a
// None data row) and reads the reply itself, because the id it parses has to be checked and noted
// in the cache.
constexpr CommandShape kBegin{.label = "KV_begin_sale_receipt",
                              .type = CommandType::OpenReceipt,
                              .reply = ReplyMode::Parsed,
                              .print = RawReply::StdoutShort,
                              .onParseFailure = ParseFailure::Unchanged};

// Also sent by hand, because the caller's status record must be left as it was when the reply is
// empty and written only after that.
constexpr CommandShape kStatus{.label = "KV_query_receipt_status",
                               .type = CommandType::ReceiptStatus,
                               .reply = ReplyMode::Parsed,
                               .print = RawReply::StdoutShort,
                               .onParseFailure = ParseFailure::Unchanged};

// The texts of the receipt states, by state.
constexpr const char* kStateTexts[] = {
    "Cihaza ait olmayan fiş",
    "Fiş kaydı yok",
    "Fiş başlama mesajı alındı",
    "En az bir adet fiş kalemi yazdırıldı",
    "Ödeme tamamlanmadı",
    "Ödeme tamamlandı",
};
// Returned for any state outside the table, including a negative one.
constexpr const char* kUnknownStateText = "Sorgulama yapılamadı";

const char* StateText(int32_t state)
{
    // With six texts, state 3 gives the fourth text, while 6 or -1 give kUnknownStateText.
    return state >= 0 && state < static_cast<int32_t>(std::size(kStateTexts)) ? kStateTexts[state]
                                                                                : kUnknownStateText;
}

// What the reader gives when it read no receipt id: a positive code (+1 no
// status, 2 not registered, 4 no answer in time) would pass for one.
int NoReceiptId(int result)
{
    // A register that is not registered reads as not paired, and an operation in progress as a
    // failed send. Any other negative code passes through, and every other code, zero included,
    // becomes KV_ERROR_GENERIC, so no failure can look like a receipt id of 0 or more.
    switch (result) {
    case KV_DEVICE_NOT_REGISTERED:
        return KV_ERROR_DEVICE_NOT_PAIRED;
    case KV_OPERATION_IN_PROGRESS:
        return KV_ERROR_SEND_FAILED;
    default:
        return result < 0 ? result : KV_ERROR_GENERIC;
    }
}

}  // namespace
}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

// Returns the new receipt's id (0 or more) or a negative error. The id is noted in the terminal's
// cache entry before it is returned, and a section/VAT refill, when one is due, happens after that
// under its own lock.
KV_EXPORT int KV_begin_sale_receipt(const char* terminal)
{
    return Guarded([&]() -> int {
        if (KV_is_device_paired(terminal) == 0)
            return KV_ERROR_DEVICE_NOT_PAIRED;
        // The reply buffer's size comes from the shape.
        ReplyText reply(kBegin.replySize);
        // A value from Send ends the call with that code; the reply is then not parsed.
        if (const std::optional<int> early = Send(kBegin, terminal, nullptr, reply))
            return *early;
        int32_t receiptId = 0;
        // The parsed id is written into receiptId, with 4 bytes at most.
        int result = ReadParsed(kBegin, terminal, reply, &receiptId, sizeof receiptId);
        if (result == 0 && receiptId < 0)
            result = KV_ERROR_GENERIC;  // a register's id is never negative
        int32_t refillFor = 0;
        if (result == 0) {
            // Stores the id as the terminal's current receipt and may set refillFor. A non-zero
            // result means the terminal is not configured, and it replaces the id.
            if (const int unknown = NoteOpenedReceipt(terminal, receiptId, refillFor))
                return unknown;
            result = receiptId;
        } else {
            // This path is taken for a parse failure or a negative id; the code is mapped so the
            // caller never sees a positive failure.
            result = NoReceiptId(result);
        }
        EASY_LOG(Info, "KV_begin_sale_receipt", "ReceiptID: %d", result);
        // This runs only when NoteOpenedReceipt asked for a Z number. A failed refill is not
        // reported: the receipt id is still returned, the cache stays invalid, and the next
        // receipt that is opened asks for the refill again, since the cache is not valid.
        if (refillFor != 0 && Context().cacheDisabled.load() == 0) {
            EASY_LOG(Info, "KV_begin_sale_receipt", "Getting section and vat tables");
            RefillSectionVatCache(terminal, refillFor);
        }
        return result;
    });
}

KV_EXPORT int KV_print_receipt_product_item(const char* terminal, const char* descr, int plu, double qty,
                                            int section, double price)
{
    // kSellItem's checks and conversions decide the result; nothing else is validated here.
    return RunCommand(kSellItem, terminal, ItemIn{descr, plu, qty, section, price});
}

// Finds the single section whose VAT rate matches, from the cache filled for the receipt's Z
// period, and then sells through the section-based call. That call checks pairing, description and
// section again.
KV_EXPORT int KV_print_receipt_product_item_by_vat(const char* terminal, int receipt_id, double vat_rate,
                                                   const char* descr, int plu, double qty, double price)
{
    // This is checked before pairing, so a disabled cache is reported even for a terminal that is
    // not paired.
    if (Context().cacheDisabled.load() != 0)
        return KV_ERROR_SECTION_VAT_CACHE_DISABLED;
    if (KV_is_device_paired(terminal) == 0)
        return KV_ERROR_DEVICE_NOT_PAIRED;
    if (receipt_id < 0)
        return KV_ERROR_INVALID_RECEIPT_ID;
    // strnlen reads at most kDescriptionLength + 1 bytes, enough to tell an over-long text without
    // scanning it all; a null description is refused here.
    if (descr == nullptr || strnlen(descr, kDescriptionLength + 1) > kDescriptionLength)
        return KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH;
    int32_t rate = 0;
    // The rate is converted to hundredths, the unit the cache stores rates in (RoundedOrZero x
    // 100), so the lookup compares integers exactly.
    if (!PutScaled(vat_rate, 100, rate))
        return KV_ERROR_GENERIC;
    int section = 0;
    // Any non-zero code from the lookup (no cache, a stale Z, no section or several) is returned
    // unchanged.
    if (const int refused = SectionForVatRate(terminal, receipt_id, rate, section))
        return refused;
    return KV_print_receipt_product_item(terminal, descr, plu, qty, section, price);
}

KV_EXPORT int KV_print_receipt_void(const char* terminal)
{
    return RunCommand(kVoidReceipt, terminal, NoInput{});
}

// The unnamed int (the place of a plu) is ignored.
KV_EXPORT int KV_print_item_void(const char* terminal, const char* descr, int, double price, int section, double qty)
{
    return RunCommand(kVoidItem, terminal, ItemVoidIn{descr, price, section, qty});
}

KV_EXPORT int KV_receipt_adjustment(const char* terminal, const char* descr, int mode, int type, double amount)
{
    // A plain adjustment always goes out with index 0.
    return RunCommand(kAdjustment, terminal, AdjustmentIn{descr, mode, type, amount, 0});
}

// The last int is ignored.
KV_EXPORT int KV_receipt_adjustment_by_section(const char* terminal, const char* descr, int mode, int type,
                                               double amount, int index, int)
{
    return RunCommand(kAdjustmentBySection, terminal, AdjustmentIn{descr, mode, type, amount, index});
}

KV_EXPORT int KV_receipt_subtotal(const char* terminal, int receipt_id, double* subtotal, int operation)
{
    if (KV_is_device_paired(terminal) == 0)
        return KV_ERROR_DEVICE_NOT_PAIRED;
    // Before the basket is sold, not after; a negative id is no receipt's.
    if (subtotal == nullptr || receipt_id < 0)
        return KV_ERROR_GENERIC;
    // The receipt's basket is sold first; the subtotal is not asked for when
    // that fails, as it would leave items out.
    if (KV_basket_is_empty(terminal, receipt_id) == KV_ERROR_GENERIC) {
        // The items are sold only when the basket check answers KV_ERROR_GENERIC; any other answer
        // goes straight to the subtotal. A failed sale returns its code and leaves *subtotal
        // unwritten.
        if (const int failed = KV_print_receipt_product_items(terminal, receipt_id))
            return failed;
    }
    // On success, kSubtotal's deliver copies the parsed double into *subtotal.
    return RunCommand(kSubtotal, terminal, SubtotalIn{operation}, subtotal);
}

KV_EXPORT int KV_query_receipt_status(const char* terminal, int receipt_id, TReceiptStatus* status)
{
    return Guarded([&]() -> int {
        if (KV_is_device_paired(terminal) == 0)
            return KV_ERROR_DEVICE_NOT_PAIRED;
        // The arguments are zero-initialized; PutId refuses an id it cannot carry, and a null
        // status pointer gives KV_ERROR_GENERIC before anything is sent.
        receipt_status_args args{};
        if (status == nullptr || !PutId(receipt_id, args.receipt_id))
            return KV_ERROR_GENERIC;
        ReplyText reply(kStatus.replySize);
        if (const std::optional<int> early = Send(kStatus, terminal, &args, reply))
            return *early;
        if (reply.empty())
            return KV_ERROR_GENERIC;  // the caller's record as it was
        // The record is cleared and status_code set to -1 before parsing, so a parse failure
        // leaves -1 with an empty text and returns the parse code.
        Zero(*status);
        status->status_code = -1;
        int32_t state = 0;
        const int result = ReadParsed(kStatus, terminal, reply, &state, sizeof state);
        if (result == 0) {
            status->status_code = state;
            // The state's text is copied within the size of the record's descr field.
            CopyTerminated(status->descr, sizeof status->descr, StateText(state));
        }
        return result;
    });
}

}  // extern "C"
