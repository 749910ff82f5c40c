// The section/VAT cache of a terminal: the register's section and VAT tables
// as the by-VAT sales need them, read again with the first receipt of each Z
// period.
#pragma once

#include <cstdint>

namespace kv::easy {

// After a receipt was opened: keeps its id as the terminal's current one and,
// when its Z number is a new one (or the cache was not filled for it), marks
// the cache due for that Z number. KV_ERROR_TERMINAL_NOT_FOUND when the
// terminal is not configured, else 0 with the Z number to refill for, or 0
// there when none is due.
int NoteOpenedReceipt(const char* terminal, int32_t receiptId, int32_t& refillFor);

// Reads both tables into the cache due for the Z number, holding the
// library's mutex across the two commands so that no sale sees a half-filled
// cache. The cache is valid only when both reads succeeded.
void RefillSectionVatCache(const char* terminal, int32_t zNo);

// The section (1-8) whose VAT id carries the rate (in hundredths of a
// percent) in the cache filled for the receipt's Z period: 0 with section set,
// or KV_ERROR_TERMINAL_NOT_FOUND, KV_ERROR_SECTION_VAT_CACHE,
// KV_ERROR_MULTIPLE_SECTION_FOR_TAX, KV_ERROR_SECTION_NOT_EXIST_FOR_TAX.
int SectionForVatRate(const char* terminal, int32_t receiptId, int32_t rate, int& section);

}  // namespace kv::easy
