// The reply parser's working records that no application sees, packed to 4
// like the public ones (but for the journal line), with their sizes and key
// offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KvExternalEasy.h"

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

// 38: one block of a finished receipt: the block's header, then the record
// the application gets (details.item_count is the whole receipt's).
struct receipt_details_block {
    int32_t block_count;
    int32_t current_block;
    int32_t item_count;  // in this block
    TSaleReceiptDetails details;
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
static_assert(offsetof(receipt_details_block, details) == 12);

}  // namespace kv::easy
