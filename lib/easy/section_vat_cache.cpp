// The section/VAT cache: filled by position from the register's section and
// VAT lists (the first entry is section 1, VAT id 1), at most 8 of each.
#include "section_vat_cache.h"

#include <algorithm>
#include <mutex>

#include "KvExternalEasy.h"
#include "common.h"
#include "easy_context.h"
#include "scaled_numbers.h"

namespace kv::easy {
namespace {

// Both cache tables have this many slots; table counts are clamped to it, and sections are
// numbered 1 to kSlots.
constexpr int32_t kSlots = 8;

}  // namespace

int NoteOpenedReceipt(const char* terminal, int32_t receiptId, int32_t& refillFor)
{
    // refillFor is cleared first, so every return leaves it defined, including the error return.
    refillFor = 0;
    easy_context& context = Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    device_entry* entry = context.FindDevice(TerminalKey(terminal));
    if (entry == nullptr)
        return KV_ERROR_TERMINAL_NOT_FOUND;
    entry->receipt_id = receiptId;
    // A Z number of 0 or less never asks for a refill. A new Z number, or a cache not yet valid,
    // marks the cache invalid under the mutex, so by-VAT lookups are refused until the refill
    // completes.
    const int zNo = receipt_zno_from_id(receiptId);
    if (zNo > 0 && (zNo != entry->cache.z_no || entry->cache.valid == 0)) {
        entry->cache.z_no = zNo;
        entry->cache.valid = 0;
        refillFor = zNo;
    }
    return 0;
}

void RefillSectionVatCache(const char* terminal, int32_t zNo)
{
    easy_context& context = Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    vats_table vats{};
    sections_table sections{};
    // Both tables are read while the mutex is held; when the VAT read fails, the section read is
    // skipped by the &&.
    const bool read = KV_get_vats_table(terminal, &vats) == 0 && KV_get_sections_table(terminal, &sections) == 0;
    device_entry* entry = context.FindDevice(TerminalKey(terminal));
    // The refill is dropped when another receipt has since noted a different Z number, because
    // these tables may belong to a different period.
    if (!read || entry == nullptr || entry->cache.z_no != zNo)
        return;
    section_vat_cache& cache = entry->cache;
    // Slots beyond the counts stay 0; a section VAT id of 0 never matches, since the lookup needs
    // an id from 1 to 8.
    std::fill(std::begin(cache.vat_rate), std::end(cache.vat_rate), 0);
    std::fill(std::begin(cache.section_vat), std::end(cache.section_vat), 0);
    // A negative count reads nothing, and a count above 8 reads only the first 8 entries.
    for (int32_t i = 0; i < std::clamp(vats.count, 0, kSlots); ++i)
        cache.vat_rate[i] = RoundedOrZero(vats.vats[i].rate, 100);
    for (int32_t i = 0; i < std::clamp(sections.count, 0, kSlots); ++i)
        cache.section_vat[i] = sections.sections[i].vat_id;
    cache.valid = 1;
}

int SectionForVatRate(const char* terminal, int32_t receiptId, int32_t rate, int& section)
{
    easy_context& context = Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    const device_entry* entry = context.FindDevice(TerminalKey(terminal));
    if (entry == nullptr)
        return KV_ERROR_TERMINAL_NOT_FOUND;
    const section_vat_cache& cache = entry->cache;
    // A cache filled for another Z period is refused as if it were empty.
    if (cache.valid == 0 || cache.z_no != receipt_zno_from_id(receiptId))
        return KV_ERROR_SECTION_VAT_CACHE;
    int matches = 0;
    // All eight sections are scanned, and the last match is kept. Example: sections 2 and 5 both
    // use VAT ids with rate 1800, so matches is 2 and the result is
    // KV_ERROR_MULTIPLE_SECTION_FOR_TAX.
    for (int s = 1; s <= kSlots; ++s) {
        const int32_t vatId = cache.section_vat[s - 1];
        if (vatId >= 1 && vatId <= kSlots && cache.vat_rate[vatId - 1] == rate) {
            ++matches;
            section = s;
        }
    }
    if (matches > 1)
        return KV_ERROR_MULTIPLE_SECTION_FOR_TAX;
    return matches == 0 ? KV_ERROR_SECTION_NOT_EXIST_FOR_TAX : 0;
}

}  // namespace kv::easy
