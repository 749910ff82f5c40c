// What the easy API refuses before anything reaches the service, end to end:
// a terminal number or port name that the service could not register (which
// would have kept every register of the start from pairing), a text that is
// no UTF-8 (which the service could not even read), a negative receipt id.
#include <cstdio>
#include <string>

#include <rapidjson/document.h>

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

// Another client of the service has taken all its room but one place: the
// start's second terminal is left out, and its first pairs all the same.
TEST(ConfigurationEndToEnd, ATerminalTheServiceHasNoRoomForKeepsNoOtherFromPairing)
{
    if (!kv::TrustAnchorsAreTestAuthority())
        GTEST_SKIP() << "the virtual register is certified by the test authority";
    char list[2048] = {};
    ASSERT_EQ(KV_External_GetDeviceList(list, 0), 0);
    rapidjson::Document held;
    held.Parse(list);
    ASSERT_TRUE(held.IsObject() && held.HasMember("devices") && held["devices"].IsArray()) << list;
    std::string others;
    for (rapidjson::SizeType n = held["devices"].Size(); n < 63; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "QZ90%08u", static_cast<unsigned>(n));
        others += std::string(others.empty() ? "" : ",") + "\"" + number + "\"";
    }
    const std::string otherClient = "{\"terminals\":[" + others + "]}";
    ASSERT_EQ(KV_External_InsertDevices(otherClient.c_str()), 0);

    constexpr const char* kNoRoom = "QZ0000000065";
    std::string terminal, err;
    CaptureStdout([&] {
        err = CaptureStderr([&] {
            EXPECT_TRUE(EasyWorld::Get().FreshRegister(terminal, nullptr, nullptr,
                                                       [&] { EXPECT_EQ(KV_config_add_device(kNoRoom), 0); }));
            EXPECT_EQ(KV_is_device_registered(kNoRoom), -1);
            // Room again for the registers of later tests.
            EXPECT_EQ(KV_External_RemoveDevices(otherClient.c_str()), 0);
            EXPECT_EQ(KV_config_remove_device(kNoRoom), 0);
        });
    });
    EXPECT_NE(err.find("The service did not register QZ0000000065"), std::string::npos) << err;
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
