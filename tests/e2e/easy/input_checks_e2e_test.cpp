// What the easy API refuses before anything reaches the service, end to end:
// a terminal number or port name that the service could not register (which
// would have kept every register of the start from pairing), a text that is
// no UTF-8 (which the service could not even read), a negative receipt id.
#include <string>

#include "own_register_test.h"

namespace kvtest {
namespace {

TEST(ConfigurationEndToEnd, WhatTheServiceCouldNotRegisterIsRefusedAndTheOthersPair)
{
    if (!kv::TrustAnchorsAreTestAuthority())
        GTEST_SKIP() << "the virtual register is certified by the test authority";
    CaptureStdout([] {
        testing::internal::CaptureStderr();
        EXPECT_EQ(KV_config_add_device("QR\"000000001"), KV_ERROR_TERMINAL_NO_FORMAT);
        EXPECT_EQ(KV_config_add_device("QR\xC4\xB0" "00000001"), KV_ERROR_TERMINAL_NO_FORMAT);
        EXPECT_EQ(KV_config_add_device("QR\n000000001"), KV_ERROR_TERMINAL_NO_FORMAT);
        EXPECT_EQ(KV_config_add_serial_interface("/dev/tty\xFF"), KV_ERROR_SERIAL_INTERFACE_NAME);
        testing::internal::GetCapturedStderr();
    });
    std::string terminal;
    EXPECT_TRUE(EasyWorld::Get().FreshRegister(terminal));
}

class TextEndToEnd : public OwnRegisterTest {};

TEST_F(TextEndToEnd, ATextThatIsNoUtf8IsRefusedBeforeItIsSent)
{
    const int receiptId = Quietly([&] { return KV_begin_sale_receipt(T()); });
    ASSERT_GE(receiptId, 0);
    // ISO-8859-9 bytes where UTF-8 belongs: not "try again", which would fail forever.
    EXPECT_EQ(Quietly([&] { return KV_print_receipt_product_item(T(), "\xDD" "NC\xDD" "R", 0, 1, 1, 1.0); }),
              KV_ERROR_JSON_PARSE);
    EXPECT_EQ(Quietly([&] { return KV_print_receipt_product_item(T(), "İNCİR", 0, 1, 1, 1.0); }), 0);
    double subtotal = 0;
    EXPECT_EQ(Quietly([&] { return KV_receipt_subtotal(T(), -1, &subtotal, 1); }), KV_ERROR_GENERIC);
    const kv::ModelState s = model->State();
    ASSERT_TRUE(s.open.has_value());
    ASSERT_EQ(s.open->items.size(), 1u);
    EXPECT_EQ(s.open->items[0].descr, "\xDD" "NC\xDD" "R") << "ISO-8859-9 at the register";
    EXPECT_EQ(Quietly([&] { return KV_print_receipt_void(T()); }), 0);
}

}  // namespace
}  // namespace kvtest
