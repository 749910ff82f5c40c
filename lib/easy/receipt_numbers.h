// Receipt ids from and into their numbers: the receipt number in bits 0-11,
// the Z number in bits 12-23.
#pragma once

#include <cstdint>

namespace kv::easy {

constexpr int32_t kLargestReceiptNumber = 4095;  // of a receipt and of a Z period

// The id of the receipt number in the Z period, for a configured terminal:
// 0 with id set; KV_ERROR_TERMINAL_NOT_FOUND; KV_INVALID_SALE_RECEIPT_NO_OR_ZNO
// for a number outside 0-4095.
int receipt_id_from_numbers(const char* terminal, int32_t receiptNo, int32_t zNo, int32_t& id);

}  // namespace kv::easy
