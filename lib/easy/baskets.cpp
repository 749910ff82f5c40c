// Baskets: a sale receipt's items kept per terminal and receipt id, and sold
// with the item-list command, 30 items a command.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "command_runner.h"
#include "common.h"
#include "easy_context.h"
#include "easy_log.h"
#include "section_vat_cache.h"

namespace kv::easy {
namespace {

constexpr std::size_t kBasketCapacity = KV_BASKET_CAPACITY;
constexpr std::size_t kItemsPerCommand = KV_RECEIPT_ITEMS_PER_COMMAND;

constexpr CommandShape kItemList{
    .label = "_KV_print_receipt_product_items", .type = CommandType::SellItemList, .emptyCheck = false};

using Basket = std::vector<TReceiptItem>;

// The terminal's entry, under the context's mutex (held by the caller).
device_entry* Entry(const char* terminal)
{
    return terminal != nullptr ? Context().FindDevice(TerminalKey(terminal)) : nullptr;
}

// work(entry) under the context's mutex, or KV_ERROR_TERMINAL_NOT_FOUND.
template <typename Work>
int WithEntry(const char* terminal, Work work)
{
    const std::lock_guard<kv::FairMutex> lock(Context().mutex);
    device_entry* entry = Entry(terminal);
    return entry != nullptr ? work(*entry) : KV_ERROR_TERMINAL_NOT_FOUND;
}

// What the item list carries of an item, as one slot; false for an item no
// slot can hold (a count that does not scale, a negative PLU).
bool FillSlot(const TReceiptItem& item, sale_item_args& slot)
{
    const std::size_t length = strnlen(item.description, sizeof item.description);
    std::memset(slot.descr, 0, sizeof slot.descr);
    std::memcpy(slot.descr, item.description, length);
    slot.section = item.section;
    return PutQuantity(item.qty, slot.qty) && PutMoney(item.price, slot.price) && PutId(item.plu, slot.plu);
}

// The checks an item passes before it joins a basket, so that every item in
// one can be sent.
int CheckItem(const TReceiptItem& item)
{
    sale_item_args slot{};
    if (!FillSlot(item, slot))
        return KV_ERROR_GENERIC;
    if (item.section < 1 || item.section > 8)
        return KV_ERROR_PRODUCT_ITEM_INVALID_SECTION;
    // A slot of the item list has the record of the command that sells one item.
    return CheckRecordTexts(CommandType::SellItem, &slot);
}

int AddItem(const char* terminal, int32_t receiptId, const TReceiptItem* item)
{
    if (item == nullptr || terminal == nullptr)
        return KV_ERROR_GENERIC;
    easy_context& context = Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    device_entry* entry = Entry(terminal);
    if (entry == nullptr)
        return KV_ERROR_TERMINAL_NOT_FOUND;
    if (receiptId < 0) {
        EASY_LOG(Error, "KV_add_item_to_basket", "Receipt id doesn't exists");
        return KV_ERROR_INVALID_RECEIPT_ID;
    }
    if (const int refused = CheckItem(*item))
        return refused;
    Basket& basket = entry->baskets[receiptId];
    if (basket.size() >= kBasketCapacity) {
        EASY_LOG(Info, "KV_add_item_to_basket", "You can't add more than %d items to your basket",
                 static_cast<int>(kBasketCapacity));
        return KV_ERROR_MAX_ITEM;
    }
    basket.push_back(*item);
    EASY_LOG(Info, "KV_add_item_to_basket", "adding item: %.*s, price: %f", static_cast<int>(sizeof item->description),
             item->description, item->price);
    return 0;
}

int AddItemByVat(const char* terminal, int32_t receiptId, TReceiptItem* item)
{
    if (item == nullptr || terminal == nullptr)
        return KV_ERROR_GENERIC;
    if (Context().cacheDisabled.load() != 0)
        return KV_ERROR_SECTION_VAT_CACHE_DISABLED;
    int32_t rate = 0;
    if (!PutScaled(item->vat_rate, 100, rate))
        return KV_ERROR_GENERIC;
    easy_context& context = Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    TReceiptItem placed = *item;
    int section = 0;
    if (const int refused = SectionForVatRate(terminal, receiptId, rate, section))
        return refused;
    placed.section = section;
    const int added = AddItem(terminal, receiptId, &placed);
    if (added == 0)
        item->section = section;
    return added;
}

// An item of the copy variants: the description cut to its field.
TReceiptItem ItemOf(const char* descr, int plu, double qty, double price)
{
    TReceiptItem item{};
    CopyFixed(item.description, sizeof item.description, descr);
    item.plu = plu;
    item.qty = qty;
    item.price = price;
    return item;
}

// The copy variants' line; a NULL description shows as empty.
const char* Shown(const char* text)
{
    return text != nullptr ? text : "";
}

// Sends the first count items of the basket as one item list, slots from 0.
int SendItems(const char* terminal, const Basket& basket, std::size_t count)
{
    receipt_items_args record{};
    record.item_count = static_cast<int32_t>(count);
    for (std::size_t k = 0; k < count; ++k) {
        if (!FillSlot(basket[k], record.items[k]))
            return KV_ERROR_GENERIC;
    }
    ReplyText reply(kItemList.replySize);
    if (const std::optional<int> early = Send(kItemList, terminal, &record, reply))
        return *early;
    return ReadRecorded(kItemList, terminal, reply);
}

}  // namespace
}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

KV_EXPORT int KV_create_basket(const char* terminal, int receipt_id)
{
    return Guarded([&]() -> int {
        return WithEntry(terminal, [&](device_entry& entry) -> int {
            if (receipt_id < 0)
                return KV_ERROR_INVALID_RECEIPT_ID;
            entry.baskets.try_emplace(receipt_id);
            return 0;
        });
    });
}

KV_EXPORT int KV_add_item_to_basket(const char* terminal, int receipt_id, const TReceiptItem* item)
{
    return Guarded([&] { return AddItem(terminal, receipt_id, item); });
}

KV_EXPORT int CS_KV_add_item_to_basket(const char* terminal, int receipt_id, const char* descr, int plu, double qty,
                                       int section, double price)
{
    return Guarded([&]() -> int {
        std::printf("receiptid: %d\tdescr:%s\tplu:%d\tqty:%f\tsection:%d\tprice:%f\n", receipt_id, Shown(descr), plu, qty,
                    section, price);
        if (descr == nullptr)
            return KV_ERROR_GENERIC;
        TReceiptItem item = ItemOf(descr, plu, qty, price);
        item.section = section;
        return AddItem(terminal, receipt_id, &item);
    });
}

KV_EXPORT int KV_add_item_to_basket_by_vat(const char* terminal, int receipt_id, TReceiptItem* item)
{
    return Guarded([&] { return AddItemByVat(terminal, receipt_id, item); });
}

KV_EXPORT int CS_KV_add_item_to_basket_by_vat(const char* terminal, int receipt_id, const char* descr, int plu,
                                              double qty, double vat_rate, double price)
{
    return Guarded([&]() -> int {
        std::printf("receiptid: %d\tdescr:%s\tplu:%d\tqty:%f\tvat:%f\tprice:%f\n", receipt_id, Shown(descr), plu, qty,
                    vat_rate, price);
        if (descr == nullptr)
            return KV_ERROR_GENERIC;
        TReceiptItem item = ItemOf(descr, plu, qty, price);
        item.vat_rate = vat_rate;
        return AddItemByVat(terminal, receipt_id, &item);
    });
}

KV_EXPORT int KV_basket_is_empty(const char* terminal, int receipt_id)
{
    return WithEntry(terminal, [&](device_entry& entry) -> int {
        const auto found = entry.baskets.find(receipt_id);
        return found == entry.baskets.end() || found->second.empty() ? 0 : KV_ERROR_GENERIC;
    });
}

KV_EXPORT int KV_clear_basket(const char* terminal, int receipt_id)
{
    return WithEntry(terminal, [&](device_entry& entry) -> int {
        const auto found = entry.baskets.find(receipt_id);
        if (found != entry.baskets.end())
            found->second.clear();
        return 0;
    });
}

KV_EXPORT int KV_destroy_basket(const char* terminal, int receipt_id)
{
    return WithEntry(terminal, [&](device_entry& entry) -> int {
        entry.baskets.erase(receipt_id);
        return 0;
    });
}

KV_EXPORT int KV_print_receipt_product_items(const char* terminal, int receipt_id)
{
    return Guarded([&]() -> int {
        if (KV_is_device_paired(terminal) == 0)
            return KV_ERROR_DEVICE_NOT_PAIRED;
        // Held from the look-up to the last command, so no other thread changes
        // the basket being sold (the send wrapper takes it again inside).
        easy_context& context = Context();
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        device_entry* entry = Entry(terminal);
        if (entry == nullptr)
            return KV_ERROR_TERMINAL_NOT_FOUND;
        const auto found = entry->baskets.find(receipt_id);
        if (found == entry->baskets.end()) {
            EASY_LOG(Error, "KV_print_receipt_product_items", "Receipt id doesn't exists");
            return KV_ERROR_INVALID_RECEIPT_ID;
        }
        Basket& basket = found->second;
        do {
            const std::size_t count = std::min(basket.size(), kItemsPerCommand);
            if (const int failed = SendItems(terminal, basket, count))
                return failed;
            // Sold: a later print must not sell them again.
            basket.erase(basket.begin(), basket.begin() + static_cast<std::ptrdiff_t>(count));
        } while (!basket.empty());
        return 0;
    });
}

}  // extern "C"
