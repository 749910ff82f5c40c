// The answer payload layouts, keyed by data tag (and, for the data query, by
// query kind). The decoders read them; a register double can write answers
// with the same rows through EncodeLayout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command_table.h"
#include "payload_layout.h"

namespace kv {

enum class AnswerShape : uint8_t {
    Fields,          // one fixed layout
    PaymentResult,   // main layout, then the detail item DFE104 right after the data item
    ReceiptDetails,  // header, items; payments in DFE10F, block numbers in DFE120
    List,            // a count byte, then entries
};

constexpr uint32_t kDataQueryTag = 0xDFE170;

struct AnswerLayout {
    uint32_t dataTag;
    uint8_t queryKind;    // DFE170 only: the first payload byte
    CommandType commandType;  // the command this answers
    AnswerShape shape;
    PayloadLayout main;   // Fields: the payload; List: the count byte; others: the fixed head
    PayloadLayout entry;  // List: one entry; ReceiptDetails: one item
    uint8_t room;         // most entries (items) a reply lists
    // The payload holds a password: traces of the plaintext print the heading only.
    bool carriesPassword;
};

// The row of a data tag; for DFE170 the row of `queryKind`. nullptr: no decoder.
const AnswerLayout* FindAnswerLayout(uint32_t dataTag, uint8_t queryKind = 0);

bool AnswerCarriesPassword(uint32_t dataTag);

// The secondary items of the irregular answers.
const PayloadLayout& PaymentDetailLayout();   // DFE104, 46 bytes
const PayloadLayout& ReceiptPaymentLayout();  // DFE10F: one payment of 29 bytes, after a count byte
constexpr uint8_t kReceiptPaymentRoom = 8;

constexpr uint32_t kPaymentResultTag = 0xDFE102;
constexpr uint32_t kReceiptDetailsTag = 0xDFE10B;
constexpr uint32_t kPaymentDetailTag = 0xDFE104;
constexpr uint32_t kReceiptPaymentsTag = 0xDFE10F;
constexpr uint32_t kReceiptBlockTag = 0xDFE120;  // block count, current block: one BCD byte each

}  // namespace kv
