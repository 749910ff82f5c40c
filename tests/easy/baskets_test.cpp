// Baskets: items kept per terminal and receipt id, sold 30 a command with
// slots from 0; items of a command that succeeded leave the basket at once,
// so a print that failed half-way sells nothing twice when repeated.
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "export_cases.h"

namespace {

using kvtest::Capture;
using kvtest::kOkReply;
using kvtest::kTerminal;

// The Z number sits above bit 12, so this id is 4096 + 7 = 4103, the value the copy variants print
// below; (2 << 12) + 1 later names receipt 1 of Z 2.
constexpr int32_t kReceipt = (1 << 12) + 7;  // Z 1, receipt 7
// A refusal with status 46, which the print tests expect to come back from a print as
// KV_ERROR_MAX_ITEM.
constexpr const char* kRefused = R"({"terminal Seri no":"QR0000000001","status":46,"response":"Fazla kalem"})";

// Item n is named "URUN n" with qty 1.5 and price 2.25. Scaled, these become qty 15000 and price
// 225 in a slot, as the by-VAT test shows. The zero-initialized record keeps a zero after the
// copied name.
TReceiptItem Item(int n, int section = 1)
{
    TReceiptItem item{};
    const std::string name = "URUN " + std::to_string(n);
    std::memcpy(item.description, name.data(), name.size());
    item.qty = 1.5;
    item.price = 2.25;
    item.section = section;
    item.plu = n;
    return item;
}

// The names of the items one item-list command carried, from slot "0" on;
// empty when its members do not run from "0" to "item count" - 1.
std::vector<std::string> Carried(const std::string& data)
{
    rapidjson::Document d;
    d.Parse(data.c_str());
    std::vector<std::string> names;
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("item count"))
        return {"<not an item list>"};
    const int count = d["item count"].GetInt();
    // "item count" is itself a member, so n slots make n + 1 members. For example, 2 items give 3
    // members, and any extra slot breaks the equality.
    if (static_cast<int>(d.MemberCount()) != count + 1)
        return {"<slots beyond the count>"};
    for (int k = 0; k < count; ++k) {
        const std::string slot = std::to_string(k);
        if (!d.HasMember(slot.c_str()))
            return {"<slot " + slot + " missing>"};
        names.push_back(d[slot.c_str()]["descr"].GetString());
    }
    return names;
}

// Names(from, to) names items from through to - 1 with the same "URUN n" pattern as Item, so
// Names(30, 45) is the fifteen items 30 to 44.
std::vector<std::string> Names(int from, int to)
{
    std::vector<std::string> names;
    for (int n = from; n < to; ++n)
        names.push_back("URUN " + std::to_string(n));
    return names;
}

class BasketTest : public kvtest::EasyTest {
protected:
    BasketTest() { StartWith(); }

    void Fill(int count)
    {
        for (int n = 0; n < count; ++n) {
            const TReceiptItem item = Item(n);
            Capture([&] { ASSERT_EQ(KV_add_item_to_basket(kTerminal, kReceipt, &item), 0); });
        }
    }
    int Print(int32_t receiptId = kReceipt)
    {
        return Quietly([&] { return KV_print_receipt_product_items(kTerminal, receiptId); });
    }
    std::vector<std::vector<std::string>> Commands(std::size_t from = 0) const
    {
        std::vector<std::vector<std::string>> sent;
        // Every command sent from index from on must be an item-list sale; each one is reduced to
        // the names it carried.
        for (std::size_t k = from; k < transport->commands.size(); ++k) {
            EXPECT_EQ(transport->commands[k].type, kv::CommandType::SellItemList);
            sent.push_back(Carried(transport->commands[k].data));
        }
        return sent;
    }
    // The cache of Z 1: sections 1-4 on VAT ids 1-4 of 1, 8, 18 and 20 %.
    void FillCache()
    {
        kv::easy::section_vat_cache& cache = context().FindDevice(kTerminal)->cache;
        cache = {1, 1, {1, 2, 3, 4}, {100, 800, 1800, 2000}};
    }
};

struct SplitCase {
    int items;
    std::vector<std::size_t> commands;  // items per command
};

class BasketSplitTest : public BasketTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(BasketSplitTest, ThirtyItemsACommandWithSlotsFromZero)
{
    const SplitCase& c = GetParam();
    ASSERT_EQ(KV_create_basket(kTerminal, kReceipt), 0);
    Fill(c.items);
    // One OK reply is queued per expected command, so a split into more commands than expected
    // runs out of replies.
    for (std::size_t k = 0; k < c.commands.size(); ++k)
        transport->replies.push_back(kOkReply);
    EXPECT_EQ(Print(), 0);
    const auto sent = Commands();
    ASSERT_EQ(sent.size(), c.commands.size());
    int first = 0;
    for (std::size_t k = 0; k < sent.size(); ++k) {
        EXPECT_EQ(sent[k], Names(first, first + static_cast<int>(c.commands[k]))) << "command " << k;
        first += static_cast<int>(c.commands[k]);
    }
    // The sale command waits 10000 ms and allows a 2048-byte reply.
    EXPECT_EQ(transport->commands[0].waitMs, 10000u);
    EXPECT_EQ(transport->commands[0].replySize, 2048);
    // After a fully successful print the basket is empty. KV_basket_is_empty gives 0 for an empty
    // basket and -1 for one with items left, as the failure tests show.
    EXPECT_EQ(KV_basket_is_empty(kTerminal, kReceipt), 0);
}

// For example, 31 items go as 30 then 1, and 0 items still send one command whose "item count" is
// 0.
const SplitCase kSplitCases[] = {{30, {30}}, {31, {30, 1}}, {60, {30, 30}}, {1, {1}}, {0, {0}}};
INSTANTIATE_TEST_SUITE_P(Basket, BasketSplitTest, testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::to_string(info.param.items) + "Items"; });

TEST_F(BasketTest, ASlotCarriesTheItemScaled)
{
    TReceiptItem item = Item(0, 3);
    // The description fills all 24 bytes with no terminator, yet the slot must carry exactly those
    // 24 characters and nothing beyond them.
    std::memcpy(item.description, "ABCDEFGHIJKLMNOPQRSTUVWX", 24);  // fills its field, no zero
    // The quantity is scaled by 10000: 0.12345 gives 1234.5, rounded to 1235. The price is scaled
    // by 100: 12.345 also gives 1234.5, again 1235.
    item.qty = 0.12345;
    item.price = 12.345;
    Capture([&] { ASSERT_EQ(KV_add_item_to_basket(kTerminal, kReceipt, &item), 0); });
    transport->replies.push_back(kOkReply);
    EXPECT_EQ(Print(), 0);
    ASSERT_EQ(transport->commands.size(), 1u);
    EXPECT_EQ(transport->commands[0].data,
              R"({"item count":1,"0":{"descr":"ABCDEFGHIJKLMNOPQRSTUVWX","qty":1235,"price":1235,"section":3,"plu":0}})");
    // The raw reply is printed to stdout under the print function's own label.
    EXPECT_EQ(printed.out, std::string("_KV_print_receipt_product_items JSON RESPONSE: ") + kOkReply + "\n");
}

TEST_F(BasketTest, TheSixtyFirstItemIsRefused)
{
    Fill(60);
    // Fill named the items 0 to 59, so item 60 is the sixty-first.
    const TReceiptItem item = Item(60);
    int result = 0;
    const kvtest::Printed p = Capture([&] { result = KV_add_item_to_basket(kTerminal, kReceipt, &item); });
    EXPECT_EQ(result, KV_ERROR_MAX_ITEM);
    EXPECT_EQ(kvtest::LogMessages(p.err, "info :"),
              std::vector<std::string>{"You can't add more than 60 items to your basket"});
    // The refused add must leave the basket at sixty items, so the print's second command carries
    // items 30 to 59.
    transport->replies.insert(transport->replies.end(), {kOkReply, kOkReply});
    EXPECT_EQ(Print(), 0);
    EXPECT_EQ(Commands()[1], Names(30, 60)) << "the basket as it was";
}

TEST_F(BasketTest, ItemsOfACommandThatSucceededAreNotSoldAgain)
{
    Fill(45);
    // The first command, with items 0 to 29, succeeds and those items leave the basket. The
    // second, with items 30 to 44, is refused with status 46.
    transport->replies.insert(transport->replies.end(), {kOkReply, kRefused});
    EXPECT_EQ(Print(), KV_ERROR_MAX_ITEM);
    EXPECT_EQ(KV_basket_is_empty(kTerminal, kReceipt), -1);
    transport->replies.push_back(kOkReply);
    // The repeat needs only one reply, since one command now holds the fifteen items left.
    EXPECT_EQ(Print(), 0);
    const auto sent = Commands();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], Names(30, 45));
    // The remaining items are renumbered from slot 0, which Carried checks.
    EXPECT_EQ(sent[2], Names(30, 45)) << "only what the failed command carried, from slot 0";
}

TEST_F(BasketTest, AFailedFirstCommandOrNoAnswerKeepsEveryItem)
{
    // 31 items need two commands; in each failing print below, only the first command is sent, so
    // five commands are sent in all.
    Fill(31);
    transport->replies.push_back(kRefused);
    EXPECT_EQ(Print(), KV_ERROR_MAX_ITEM);
    // No reply is queued, so the command gets no answer; the print returns KV_ERROR_SEND_FAILED
    // and still keeps every item.
    EXPECT_EQ(Print(), KV_ERROR_SEND_FAILED) << "no answer";
    transport->replies.push_back(kvtest::kEmptyReply);
    EXPECT_EQ(Print(), 1) << "an answer without a status";
    transport->replies.insert(transport->replies.end(), {kOkReply, kOkReply});
    EXPECT_EQ(Print(), 0);
    const auto sent = Commands();
    ASSERT_EQ(sent.size(), 5u);
    // The final print still starts from item 0, because none of the three failures removed
    // anything.
    EXPECT_EQ(sent[3], Names(0, 30));
    EXPECT_EQ(sent[4], Names(30, 31));
}

TEST_F(BasketTest, PrintingNeedsAPairedTerminalAndABasket)
{
    Fill(2);
    // With the transport's state for the terminal at 2, the print is refused as not paired. At 4
    // it goes on to look for the basket.
    transport->states[kTerminal] = 2;
    EXPECT_EQ(Print(), KV_ERROR_DEVICE_NOT_PAIRED);
    transport->states[kTerminal] = 4;
    // kReceipt + 1 has no basket, so the print is refused, logs an error and sends nothing.
    EXPECT_EQ(Print(kReceipt + 1), KV_ERROR_INVALID_RECEIPT_ID);
    EXPECT_EQ(kvtest::LogMessages(printed.err, "error:"), std::vector<std::string>{"Receipt id doesn't exists"});
    EXPECT_TRUE(transport->commands.empty());
    EXPECT_EQ(KV_basket_is_empty(kTerminal, kReceipt), -1);
}

TEST_F(BasketTest, TestingForEmptinessCreatesNoBasket)
{
    // Asking about a basket that does not exist gives 0 and, as the next print shows, creates
    // none.
    EXPECT_EQ(KV_basket_is_empty(kTerminal, kReceipt), 0);
    EXPECT_EQ(Print(), KV_ERROR_INVALID_RECEIPT_ID) << "still none to print";
    EXPECT_EQ(KV_create_basket(kTerminal, kReceipt), 0);
    // Creating a basket that already exists succeeds again.
    EXPECT_EQ(KV_create_basket(kTerminal, kReceipt), 0);
    EXPECT_EQ(KV_basket_is_empty(kTerminal, kReceipt), 0);
    transport->replies.push_back(kOkReply);
    EXPECT_EQ(Print(), 0);
    // An empty basket still sends one command, with a count of zero and no slots.
    EXPECT_EQ(transport->commands[0].data, R"({"item count":0})");
}

TEST_F(BasketTest, ClearingAndDestroying)
{
    // Clearing or destroying a basket that does not exist both succeed.
    EXPECT_EQ(KV_clear_basket(kTerminal, kReceipt), 0);
    EXPECT_EQ(KV_destroy_basket(kTerminal, kReceipt), 0);
    Fill(3);
    EXPECT_EQ(KV_clear_basket(kTerminal, kReceipt), 0);
    EXPECT_EQ(KV_basket_is_empty(kTerminal, kReceipt), 0);
    Fill(1);
    EXPECT_EQ(KV_destroy_basket(kTerminal, kReceipt), 0);
    EXPECT_EQ(Print(), KV_ERROR_INVALID_RECEIPT_ID);
    // One receipt id on two terminals is two baskets.
    ASSERT_EQ(KV_config_add_device("QR0000000002"), 0);
    // Fill adds to kTerminal, so the new terminal has no basket with this id.
    Fill(1);
    EXPECT_EQ(KV_basket_is_empty("QR0000000002", kReceipt), 0);
    EXPECT_EQ(KV_destroy_basket("QR0000000002", kReceipt), 0);
    // Destroying the other terminal's basket leaves kTerminal's basket with its one item.
    EXPECT_EQ(KV_basket_is_empty(kTerminal, kReceipt), -1);
}

// One refused call, named for its test, paired with the result it must return. The test below also
// checks that it left no basket and sent nothing.
struct AddRefusal {
    const char* name;
    int (*call)();
    int expected;
};

const AddRefusal kAddRefusals[] = {
    {"UnknownTerminalCreate", [] { return KV_create_basket("QR0000000009", 1); }, KV_ERROR_TERMINAL_NOT_FOUND},
    {"UnknownTerminalAdd", [] { const TReceiptItem i = Item(1); return KV_add_item_to_basket("QR0000000009", 1, &i); },
     KV_ERROR_TERMINAL_NOT_FOUND},
    {"UnknownTerminalEmpty", [] { return KV_basket_is_empty("QR0000000009", 1); }, KV_ERROR_TERMINAL_NOT_FOUND},
    {"UnknownTerminalClear", [] { return KV_clear_basket("QR0000000009", 1); }, KV_ERROR_TERMINAL_NOT_FOUND},
    {"UnknownTerminalDestroy", [] { return KV_destroy_basket(nullptr, 1); }, KV_ERROR_TERMINAL_NOT_FOUND},
    {"UnknownTerminalPrint", [] { return KV_print_receipt_product_items("QR0000000009", 1); },
     KV_ERROR_DEVICE_NOT_PAIRED},
    {"NoItem", [] { return KV_add_item_to_basket(kTerminal, 1, nullptr); }, -1},
    {"NoTerminal", [] { const TReceiptItem i = Item(1); return KV_add_item_to_basket(nullptr, 1, &i); }, -1},
    {"NegativeReceiptId", [] { const TReceiptItem i = Item(1); return KV_add_item_to_basket(kTerminal, -1, &i); },
     KV_ERROR_INVALID_RECEIPT_ID},
    {"NegativeReceiptIdCreate", [] { return KV_create_basket(kTerminal, -1); }, KV_ERROR_INVALID_RECEIPT_ID},
    {"SectionNine", [] { const TReceiptItem i = Item(1, 9); return KV_add_item_to_basket(kTerminal, 1, &i); },
     KV_ERROR_PRODUCT_ITEM_INVALID_SECTION},
    {"SectionZero", [] { return CS_KV_add_item_to_basket(kTerminal, 1, "A", 0, 1, 0, 1); },
     KV_ERROR_PRODUCT_ITEM_INVALID_SECTION},
    {"NegativeQuantity", [] { return CS_KV_add_item_to_basket(kTerminal, 1, "A", 0, -1, 1, 1); }, -1},
    {"NaNPrice", [] { return CS_KV_add_item_to_basket(kTerminal, 1, "A", 0, 1, 1, 0.0 / 0.0); }, -1},
    {"HugePrice", [] { return CS_KV_add_item_to_basket(kTerminal, 1, "A", 0, 1, 1, 1e300); }, -1},
    {"NegativePlu", [] { return CS_KV_add_item_to_basket(kTerminal, 1, "A", -2, 1, 1, 1); }, -1},
    {"NoDescription", [] { return CS_KV_add_item_to_basket(kTerminal, 1, nullptr, 0, 1, 1, 1); }, -1},
    {"NoDescriptionByVat", [] { return CS_KV_add_item_to_basket_by_vat(kTerminal, 1, nullptr, 0, 1, 18, 1); }, -1},
    // Refused when it comes, not when the basket is sold.
    {"DescriptionNotUtf8",
     [] {
         TReceiptItem i = Item(1);
         // Replacing the first byte makes the description invalid UTF-8, which must be refused at
         // the add.
         i.description[0] = '\xFF';
         return KV_add_item_to_basket(kTerminal, 1, &i);
     },
     KV_ERROR_JSON_PARSE},
    {"CopyDescriptionNotUtf8", [] { return CS_KV_add_item_to_basket(kTerminal, 1, "EK\xC4MEK", 0, 1, 1, 1); },
     KV_ERROR_JSON_PARSE},
    // With the cache switched off, whatever else is wrong.
    {"CacheDisabled",
     [] {
         KV_disable_section_vat_cache();
         TReceiptItem i = Item(1);
         return KV_add_item_to_basket_by_vat("QR0000000009", -5, &i);
     },
     KV_ERROR_SECTION_VAT_CACHE_DISABLED},
    {"ByVatWithoutItem", [] { return KV_add_item_to_basket_by_vat(kTerminal, 1, nullptr); }, -1},
    {"ByVatUnknownTerminal", [] { return CS_KV_add_item_to_basket_by_vat("QR0000000009", 1, "A", 0, 1, 18, 1); },
     KV_ERROR_TERMINAL_NOT_FOUND},
    {"ByVatCacheNotRead", [] { return CS_KV_add_item_to_basket_by_vat(kTerminal, 1, "A", 0, 1, 18, 1); },
     KV_ERROR_SECTION_VAT_CACHE},
};

class BasketRefusalTest : public BasketTest, public testing::WithParamInterface<AddRefusal> {};

TEST_P(BasketRefusalTest, LeavesTheBasketsAsTheyWere)
{
    int result = 0;
    Capture([&] { result = GetParam().call(); });
    EXPECT_EQ(result, GetParam().expected);
    // Each refusal must leave kTerminal with no baskets at all, whichever terminal the call named.
    EXPECT_TRUE(context().FindDevice(kTerminal)->baskets.empty());
    EXPECT_TRUE(transport->commands.empty());
}

INSTANTIATE_TEST_SUITE_P(Basket, BasketRefusalTest, testing::ValuesIn(kAddRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BasketTest, ByVatTheItemGoesOnTheRatesSectionWhichTheCallersItemLearns)
{
    FillCache();
    // Section 0 with a rate of 18: the cache maps 18 % to section 3, and the call writes 3 back
    // into the caller's item.
    TReceiptItem item = Item(1, 0);
    item.vat_rate = 18.0;
    EXPECT_EQ(KV_add_item_to_basket_by_vat(kTerminal, kReceipt, &item), 0);
    EXPECT_EQ(item.section, 3);
    item.vat_rate = 5.0;
    item.section = 77;
    // No cached section has 5 %, so the add is refused and the item's section is left alone.
    EXPECT_EQ(KV_add_item_to_basket_by_vat(kTerminal, kReceipt, &item), KV_ERROR_SECTION_NOT_EXIST_FOR_TAX);
    EXPECT_EQ(item.section, 77) << "untouched";
    // This receipt id belongs to Z 2, while the cache was read for Z 1, so the cache cannot answer
    // for it.
    EXPECT_EQ(KV_add_item_to_basket_by_vat(kTerminal, (2 << 12) + 1, &item), KV_ERROR_SECTION_VAT_CACHE)
        << "a receipt of another Z period";
    int result = 0;
    const kvtest::Printed p = Capture([&] {
        // The copy variant with a rate of 20 lands on section 4.
        result = CS_KV_add_item_to_basket_by_vat(kTerminal, kReceipt, "SU", 4, 2, 20.0, 1.5);
    });
    EXPECT_EQ(result, 0);
    // The printed receipt id 4103 is kReceipt, (1 << 12) + 7.
    EXPECT_EQ(p.out, "receiptid: 4103\tdescr:SU\tplu:4\tqty:2.000000\tvat:20.000000\tprice:1.500000\n");
    transport->replies.push_back(kOkReply);
    EXPECT_EQ(Print(), 0);
    // Both items are scaled the same way: qty 1.5 becomes 15000 and 2 becomes 20000, while price
    // 2.25 becomes 225 and 1.5 becomes 150.
    EXPECT_EQ(transport->commands[0].data,
              R"({"item count":2,"0":{"descr":"URUN 1","qty":15000,"price":225,"section":3,"plu":1},)"
              R"("1":{"descr":"SU","qty":20000,"price":150,"section":4,"plu":4}})");
}

TEST_F(BasketTest, TheCopyVariantPrintsItsArgumentsAndCutsTheDescription)
{
    int result = 0;
    const kvtest::Printed p = Capture([&] {
        // The description is longer than the item's field.
        result = CS_KV_add_item_to_basket(kTerminal, kReceipt, "ÇİKOLATALI GOFRET PAKETİ 40G", 0, 1, 2, 9.9);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(p.out, "receiptid: 4103\tdescr:ÇİKOLATALI GOFRET PAKETİ 40G\tplu:0\tqty:1.000000\tsection:2\t"
                     "price:9.900000\n");
    EXPECT_EQ(kvtest::LogMessages(p.err, "info :"),
              std::vector<std::string>{"adding item: ÇİKOLATALI GOFRET PAKE, price: 9.900000"});
    transport->replies.push_back(kOkReply);
    EXPECT_EQ(Print(), 0);
    EXPECT_EQ(Carried(transport->commands[0].data), std::vector<std::string>{"ÇİKOLATALI GOFRET PAKE"});
}

TEST_F(BasketTest, TheSubtotalSellsTheBasketFirst)
{
    Fill(2);
    // The amount is read as hundredths, so 675 gives the 6.75 checked below.
    constexpr const char* kAmount = R"({"amount":675,"terminal Seri no":"QR0000000001","status":0,"response":"OK"})";
    transport->replies.insert(transport->replies.end(), {kOkReply, kAmount});
    double subtotal = 0;
    // The basket's items are sold first, and only then is the subtotal asked for.
    Capture([&] { EXPECT_EQ(KV_receipt_subtotal(kTerminal, kReceipt, &subtotal, 1), 0); });
    EXPECT_DOUBLE_EQ(subtotal, 6.75);
    ASSERT_EQ(transport->commands.size(), 2u);
    EXPECT_EQ(transport->commands[0].type, kv::CommandType::SellItemList);
    EXPECT_EQ(transport->commands[1].type, kv::CommandType::Subtotal);
    // Nothing left to sell: the subtotal alone.
    transport->replies.push_back(kAmount);
    Capture([&] { EXPECT_EQ(KV_receipt_subtotal(kTerminal, kReceipt, &subtotal, 1), 0); });
    EXPECT_EQ(transport->commands.size(), 3u);
}

TEST_F(BasketTest, ASubtotalWithNowhereToGoSellsNothing)
{
    Fill(2);
    transport->replies.push_back(kOkReply);
    // A null subtotal pointer is refused with -1 before anything is sent, and the items stay in
    // the basket.
    Capture([&] { EXPECT_EQ(KV_receipt_subtotal(kTerminal, kReceipt, nullptr, 1), -1); });
    EXPECT_TRUE(transport->commands.empty());
    EXPECT_EQ(KV_basket_is_empty(kTerminal, kReceipt), -1);
}

TEST_F(BasketTest, ASubtotalWhoseBasketFailsIsNotAskedFor)
{
    Fill(2);
    // The sale is refused, so the subtotal is never asked for and the caller's value keeps -1.
    transport->replies.push_back(kRefused);
    double subtotal = -1;
    Capture([&] { EXPECT_EQ(KV_receipt_subtotal(kTerminal, kReceipt, &subtotal, 1), KV_ERROR_MAX_ITEM); });
    EXPECT_EQ(transport->commands.size(), 1u);
    EXPECT_EQ(subtotal, -1);
    EXPECT_EQ(KV_basket_is_empty(kTerminal, kReceipt), -1);
}

}  // namespace
