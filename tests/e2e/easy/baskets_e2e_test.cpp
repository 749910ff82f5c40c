// A basket end to end: 31 items sold on a virtual register with two item
// lists, the subtotal asked for, the receipt voided.
#include <string>

#include "own_register_test.h"

namespace kvtest {
namespace {

class BasketEndToEnd : public OwnRegisterTest {};

TEST_F(BasketEndToEnd, ThirtyOneItemsAreSoldOnTheOpenReceipt)
{
    const int receiptId = Quietly([&] { return KV_begin_sale_receipt(T()); });
    ASSERT_GE(receiptId, 0);
    for (int n = 1; n <= 31; ++n) {
        const std::string name = "URUN " + std::to_string(n);
        ASSERT_EQ(Quietly([&] { return CS_KV_add_item_to_basket(T(), receiptId, name.c_str(), 0, 1, 1 + n % 4, 1.25); }),
                  0);
    }
    double subtotal = 0;
    EXPECT_EQ(Quietly([&] { return KV_receipt_subtotal(T(), receiptId, &subtotal, 1); }), 0);
    EXPECT_DOUBLE_EQ(subtotal, 31 * 1.25);
    EXPECT_EQ(KV_basket_is_empty(T(), receiptId), 0);
    const kv::ModelState s = model->State();
    ASSERT_TRUE(s.open.has_value());
    ASSERT_EQ(s.open->items.size(), 31u);
    EXPECT_EQ(s.open->items.front().descr, "URUN 1");
    EXPECT_EQ(s.open->items.back().descr, "URUN 31");
    EXPECT_EQ(s.open->items.back().price, 125);
    EXPECT_EQ(KV_destroy_basket(T(), receiptId), 0);
    EXPECT_EQ(Quietly([&] { return KV_print_receipt_void(T()); }), 0);
    EXPECT_FALSE(model->State().open.has_value());
}

}  // namespace
}  // namespace kvtest
