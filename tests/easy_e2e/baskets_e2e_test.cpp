// A basket end to end: 31 items sold on the virtual register with two item
// lists, then the receipt voided.
#include "easy_on_register.h"

namespace kvtest {
namespace {

// Each test here runs the easy API on kEasyTerminal against the virtual register that
// EasyOnRegisterTest sets up, then checks the register's model through world().
class BasketEndToEnd : public EasyOnRegisterTest {};

TEST_F(BasketEndToEnd, ThirtyOneItemsAreSoldOnTheOpenReceipt)
{
    const int receiptId = KV_begin_sale_receipt(kEasyTerminal);
    ASSERT_GE(receiptId, 0);
    // Each item gets its own description and quantity 1 at price 1.25; the section cycles through
    // 1 to 4, so n=1 gives 2 and n=4 gives 1.
    for (int n = 1; n <= 31; ++n)
        ASSERT_EQ(CS_KV_add_item_to_basket(kEasyTerminal, receiptId, ("URUN " + std::to_string(n)).c_str(), 0, 1,
                                           1 + n % 4, 1.25),
                  0);
    EXPECT_EQ(KV_print_receipt_product_items(kEasyTerminal, receiptId), 0);
    EXPECT_EQ(KV_basket_is_empty(kEasyTerminal, receiptId), 0);
    const kv::ModelState s = world().model->State();
    ASSERT_TRUE(s.open.has_value());
    ASSERT_EQ(s.open->items.size(), 31u);
    EXPECT_EQ(s.open->items.front().descr, "URUN 1");
    EXPECT_EQ(s.open->items.back().descr, "URUN 31");
    // The price of 1.25 reaches the model as 125, in hundredths.
    EXPECT_EQ(s.open->items.back().price, 125);
    // The basket is destroyed before the receipt is voided, and after the void the model has no
    // open receipt.
    EXPECT_EQ(KV_destroy_basket(kEasyTerminal, receiptId), 0);
    EXPECT_EQ(KV_print_receipt_void(kEasyTerminal), 0);
    EXPECT_FALSE(world().model->State().open.has_value());
}

}  // namespace
}  // namespace kvtest
