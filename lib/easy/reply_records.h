// The reply parser's working records that no application sees, packed to 4
// like the public ones (but for the journal line), with their sizes and key
// offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KvExternalEasy.h"
#include "easy_record_layout.h"

namespace kv::easy {

#pragma pack(push, 4)

// 23: one VAT rate, in hundredths of a percent.
struct vat_reply {
    int32_t vatId;
    int32_t vatRate;
};

// 33, kind 18: an electronic-journal query.
struct ej_query_reply {
    int32_t index;
    int32_t begin_line;
    int32_t end_line;
};

// 33, kind 22: the active cashier's id in value.
struct active_cashier_reply {
    int32_t index;
    int32_t value;
};

constexpr int kReceiptDetailsRoom = 60;

// 38: one block of a finished receipt.
struct receipt_details_block {
    int32_t block_count;
    int32_t current_block;
    int32_t item_count;
    int32_t rec_date;
    int32_t rec_time;
    int32_t timestamp;
    int32_t receipt_no;
    int32_t z_no;
    double total_vat;
    double net_total;
    double payment_cash;
    double payment_ccard;
    double payment_credit;
    double payment_currency;
    int32_t total_item_count;
    receipt_detail_item items[kReceiptDetailsRoom];
    int32_t payment_item_count;
    receipt_payment_detail payment_details[kReceiptDetailsRoom];
};

#pragma pack(pop)

// 33, kind 19: one journal line; line_text is a heap copy the reader frees.
// Not packed: no application sees it, and its pointer stays aligned.
struct ej_line_reply {
    int32_t index;
    int32_t line_no;
    int32_t style;
    char* line_text;
};

static_assert(sizeof(vat_reply) == 8);
static_assert(sizeof(ej_query_reply) == 12);
static_assert(sizeof(active_cashier_reply) == 8);
static_assert(sizeof(receipt_details_block) == 6328);
static_assert(offsetof(receipt_details_block, total_vat) == 32);
static_assert(offsetof(receipt_details_block, total_item_count) == 80);
static_assert(offsetof(receipt_details_block, items) == 84);
static_assert(offsetof(receipt_details_block, payment_item_count) == 3924);
static_assert(offsetof(receipt_details_block, payment_details) == 3928);

}  // namespace kv::easy
