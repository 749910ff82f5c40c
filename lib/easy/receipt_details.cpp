// A finished sale receipt read back in one or two blocks, and its integer
// variant.
#include <algorithm>
#include <cstring>

#include "command_runner.h"
#include "easy_context.h"
#include "receipt_numbers.h"
#include "reply_records.h"

namespace kv::easy {
namespace {

// Each block carries at most this many items, so the second block's items start at index 30 of the
// details.
constexpr int kBlockItems = 30;
constexpr int kFirstBlock = 1;
constexpr int kSecondBlock = 2;

// The replies are parsed, and the 65536-byte buffer leaves room for two lists of entries.
constexpr CommandShape kDetails{.label = "KV_get_sale_receipt_details",
                                .type = CommandType::ReceiptDetails,
                                .reply = ReplyMode::Parsed,
                                .replySize = kDetailsReplyBufferSize,
                                .print = RawReply::Stderr,
                                .onParseFailure = ParseFailure::Unchanged};

// A descr field of the answer (24 bytes, no zero when full) as a terminated text.
template <std::size_t N>
void TerminatedCopy(char (&to)[N], const char (&from)[N])
{
    // strnlen stops at N, so a full 24-byte descr with no zero is never read past its end.
    CopyTerminated(to, N, std::string_view(from, strnlen(from, N)));
}

// The second block's items follow the first block's 30.
void AppendBlock(const receipt_details_block& block, TSaleReceiptDetails& out)
{
    // A negative count writes nothing, and any count above 30 writes only 30. The details'
    // item_count is not changed here: it already holds the receipt's totalItemCount from the first
    // block.
    const int count = std::clamp(block.item_count, 0, kBlockItems);
    for (int k = 0; k < count; ++k) {
        receipt_detail_item& item = out.items[kBlockItems + k];
        // The whole item is copied first, then its descr is copied again so that it ends in a
        // zero.
        item = block.details.items[k];
        TerminatedCopy(item.descr, block.details.items[k].descr);
    }
}

void ToCs(const TSaleReceiptDetails& d, cs_sale_receipt_details& cs)
{
    cs.rec_date = d.rec_date;
    cs.rec_time = d.rec_time;
    // The cs record adds a time_t built from the register's date and time fields.
    cs.timestamp = yymmdd_hhmm_to_time_t(d.rec_date, d.rec_time);
    cs.receipt_no = d.receipt_no;
    cs.z_no = d.z_no;
    // The scale factors of ToCs match the parser's divisors: 100 for amounts and 10000 for
    // quantities.
    cs.total_vat = RoundedOrZero(d.total_vat, 100);
    cs.net_total = RoundedOrZero(d.net_total, 100);
    cs.payment_cash = RoundedOrZero(d.payment_cash, 100);
    cs.payment_ccard = RoundedOrZero(d.payment_ccard, 100);
    cs.payment_credit = RoundedOrZero(d.payment_credit, 100);
    cs.payment_currency = RoundedOrZero(d.payment_currency, 100);
    cs.item_count = d.item_count;
    // The loop is bounded by the record's room, but cs.item_count keeps the count as received.
    for (int k = 0; k < std::clamp(d.item_count, 0, kReceiptDetailsRoom); ++k) {
        const receipt_detail_item& item = d.items[k];
        cs_receipt_detail_item& to = cs.items[k];
        TerminatedCopy(to.descr, item.descr);
        to.qty = RoundedOrZero(item.qty, 10000);
        to.price = RoundedOrZero(item.price, 100);
        to.section = item.section;
        to.plu = item.plu;
        to.discount = RoundedOrZero(item.discount, 100);
        to.surcharge = RoundedOrZero(item.surcharge, 100);
    }
    cs.payment_item_count = d.payment_item_count;
    for (int k = 0; k < std::clamp(d.payment_item_count, 0, kReceiptDetailsRoom); ++k) {
        const receipt_payment_detail& line = d.payment_details[k];
        cs_receipt_payment_detail& to = cs.payment_details[k];
        TerminatedCopy(to.descr, line.descr);
        to.type = line.type;
        to.operator_id = line.operator_id;
        to.amount = RoundedOrZero(line.amount, 100);
    }
}

// The receipt id of the numbers, then the details of that receipt.
template <typename Record>
int ByNumbers(const char* terminal, int receiptNo, int zNo, Record* details,
              int (*read)(const char*, int, Record*))
{
    // The pairing check comes before the numbers are checked. The read function checks pairing
    // once more.
    if (KV_is_device_paired(terminal) == 0)
        return KV_ERROR_DEVICE_NOT_PAIRED;
    int32_t receiptId = 0;
    // Any refusal (unknown terminal, number out of range) is returned unchanged, and no command is
    // sent.
    if (const int refused = receipt_id_from_numbers(terminal, receiptNo, zNo, receiptId))
        return refused;
    return read(terminal, receiptId, details);
}

}  // namespace
}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

KV_EXPORT int KV_get_sale_receipt_details(const char* terminal, int receipt_id, TSaleReceiptDetails* details)
{
    return Guarded([&]() -> int {
        if (KV_is_device_paired(terminal) == 0)
            return KV_ERROR_DEVICE_NOT_PAIRED;
        // A receipt id that PutId will not take is refused, and nothing is sent.
        receipt_details_args args{};
        if (details == nullptr || !PutId(receipt_id, args.receiptId))
            return KV_ERROR_GENERIC;
        // The caller's record is cleared first, so any path that copies nothing returns zeros.
        Zero(*details);
        // Block 1 is always requested first. The loop can go round at most once more, for block 2.
        for (args.blockNo = kFirstBlock;;) {
            ReplyText reply(kDetails.replySize);
            // A failed send returns its own result. The details stay zeroed.
            if (const std::optional<int> early = Send(kDetails, terminal, &args, reply))
                return *early;
            receipt_details_block block;
            Zero(block);
            const int result = ReadParsed(kDetails, terminal, reply, &block, sizeof block);
            if (result == 0)
                block.details.timestamp = yymmdd_hhmm_to_time_t(block.details.rec_date, block.details.rec_time);
            // currentBlock is not counted, so a reply without it parses with result 0 and
            // current_block still 0. That case is treated as a one-block answer.
            switch (result == 0 ? block.current_block : 0) {
            case 0:  // also every failed read: what a one-block answer carried is kept
                if (block.block_count == 1)
                    *details = block.details;
                return result;
            case kFirstBlock:
                *details = block.details;
                // The second request is made only from the first one. If the reply to it says
                // block 1 again, the blockNo test ends the loop.
                if (block.block_count >= kSecondBlock && args.blockNo == kFirstBlock) {
                    args.blockNo = kSecondBlock;
                    continue;
                }
                return result;
            case kSecondBlock:
                // A block 2 that answers the first request is appended onto the zeroed details.
                AppendBlock(block, *details);
                return result;
            // Any other block number leaves the details as they already are.
            default:
                return result;
            }
        }
    });
}

KV_EXPORT int CS_KV_get_sale_receipt_details(const char* terminal, int receipt_id, cs_sale_receipt_details* details)
{
    // The plain call fills a TSaleReceiptDetails, and ToCs turns it into the cs record.
    return CsFromPlain<TSaleReceiptDetails>(
        details, [&](TSaleReceiptDetails* plain) { return KV_get_sale_receipt_details(terminal, receipt_id, plain); },
        ToCs);
}

KV_EXPORT int KV_get_sale_receipt_details_with_receipt_zno(const char* terminal, int receipt_no, int z_no,
                                                           TSaleReceiptDetails* details)
{
    // Pairing is checked here and again inside KV_get_sale_receipt_details.
    return ByNumbers(terminal, receipt_no, z_no, details, KV_get_sale_receipt_details);
}

KV_EXPORT int CS_KV_get_sale_receipt_details_with_receipt_zno(const char* terminal, int receipt_no, int z_no,
                                                              cs_sale_receipt_details* details)
{
    return ByNumbers(terminal, receipt_no, z_no, details, CS_KV_get_sale_receipt_details);
}

}  // extern "C"
