// The table of Turkish banks: constant rows, looked up by code where they
// stand, so nothing is built or allocated when the library is loaded.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "KvExternalEasy.h"
#include "easy_context.h"

namespace kv::easy {
namespace {

// In the order the iterator and the copy give them (not sorted by code).
constexpr bank_entry kBanks[] = {
    {67, "YAPI KREDİ"},
    {62, "GARANTİ BANKASI"},
    {46, "AKBANK"},
    {64, "İŞ BANKASI"},
    {10, "ZİRAAT BANKASI"},
    {12, "HALK BANKASI"},
    {15, "VAKIFBANK"},
    {32, "TEB"},
    {59, "ŞEKERBANK"},
    {71, "FORTİSBANK"},
    {92, "CITIBANK"},
    {99, "INGBANK"},
    {100, "ADABANK"},
    {111, "FİNANS BANKASI"},
    {123, "HSBC"},
    {124, "ALTERNATİFBANK"},
    {125, "TEFKENBANK"},
    {134, "DENİZBANK"},
    {135, "ANADOLUBANK"},
    {203, "ALBARAKA"},
    {205, "KUVEYT TÜRK"},
    {206, "TÜRKİYE FİNANS"},
    {208, "BANK ASYA"},
    {109, "ICBC"},
    {103, "FİBABANKA"},
};
// Adding or removing a row without changing KV_BANK_COUNT stops the build.
static_assert(std::size(kBanks) == KV_BANK_COUNT);

// Runs at compile time and compares each pair once; a repeated code would leave the later row
// unreachable by name.
constexpr bool CodesAreUnique()
{
    for (std::size_t i = 0; i < std::size(kBanks); ++i)
        for (std::size_t j = i + 1; j < std::size(kBanks); ++j)
            if (kBanks[i].code == kBanks[j].code)
                return false;
    return true;
}
static_assert(CodesAreUnique());

// The answer for any code not in the table; it is a string literal, not a row.
constexpr const char* kUnknownBank = "UNKNOWN_BANK";

int bank_count()
{
    return static_cast<int>(std::size(kBanks));
}

}  // namespace
}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

// A linear search over the 25 rows, returning the row's own name text.
KV_EXPORT const char* KV_get_bank_name(int bank_code)
{
    const auto* found =
        std::find_if(std::begin(kBanks), std::end(kBanks), [&](const bank_entry& b) { return b.code == bank_code; });
    return found != std::end(kBanks) ? found->name : kUnknownBank;
}

// One iterator in the shared context serves every caller: each call resets it to the first row
// under handedOut.lock and returns the same address, so any walk already in progress starts again.
KV_EXPORT bank_iterator* KV_get_bank_list(void)
{
    handed_out& handedOut = Context().handedOut;
    const std::lock_guard<std::mutex> lock(handedOut.lock);
    handedOut.banks.count = bank_count();
    handedOut.banks.next_index = 0;
    handedOut.banks.table = kBanks;
    return &handedOut.banks;
}

// Hands out the row at next_index, then advances it; null for a null or exhausted iterator.
// Checking bank_count() as well as count keeps the index inside kBanks even if count was changed.
// After 25 rows, the 26th call returns null.
KV_EXPORT const bank_entry* KV_get_next_bank(bank_iterator* it)
{
    if (it == nullptr || it->table == nullptr || it->next_index < 0 || it->next_index >= it->count ||
        it->next_index >= bank_count())
        return nullptr;
    return &it->table[it->next_index++];
}

// Copies the whole table into one shared buffer under the same lock; each call overwrites it and
// returns the same pointer.
KV_EXPORT cs_bank_list* CS_KV_get_bank_list(void)
{
    handed_out& handedOut = Context().handedOut;
    const std::lock_guard<std::mutex> lock(handedOut.lock);
    handedOut.bankCopy.count = bank_count();
    std::memcpy(handedOut.bankCopy.banks, kBanks, sizeof handedOut.bankCopy.banks);
    return &handedOut.bankCopy;
}

}  // extern "C"
