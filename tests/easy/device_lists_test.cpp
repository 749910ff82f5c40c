// Device lists: the daemon's reply read into device_list records, walked with
// KV_get_next_terminal_no.
#include <cstring>
#include <memory>

#include "easy_fixture.h"

namespace {

using kvtest::Capture;
using kvtest::kTerminal;

using DeviceListTest = kvtest::EasyTest;

// The fake holds a second terminal in state 2, so asking for state 4 lists only the started
// terminal; the raw reply is echoed on stdout before it is read.
TEST_F(DeviceListTest, PairedListHoldsThePairedTerminalOnce)
{
    StartWith();
    transport->Add("QR0000000002", 2);
    device_list* list = nullptr;
    const kvtest::Printed printed = Capture([&] { EXPECT_EQ(KV_get_device_list(4, &list), 0); });
    EXPECT_EQ(printed.out, "KV_get_device_list JSON RESPONSE: {\"statusType\":4,\"PAIRED\":[\"QR0000000001\"]}\n");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 1);
    // The walk gives one number per call and nullptr past the end; a null list also gives nullptr.
    EXPECT_STREQ(KV_get_next_terminal_no(list), kTerminal);
    EXPECT_EQ(KV_get_next_terminal_no(list), nullptr);
    EXPECT_EQ(KV_get_next_terminal_no(nullptr), nullptr);
}

// A state with no terminals still succeeds, with a list of zero entries.
TEST_F(DeviceListTest, AnEmptyStateGivesAnEmptyList)
{
    StartWith();
    device_list* list = nullptr;
    Capture([&] { EXPECT_EQ(KV_get_device_list(2, &list), 0); });
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(KV_get_next_terminal_no(list), nullptr);
}

TEST_F(DeviceListTest, StatesWithoutAListFail)
{
    StartWith();
    for (int state : {3, 5, 9, -1}) {
        // The output is preset to a non-null address so the test shows that a failing state resets
        // it to nullptr.
        device_list* list = reinterpret_cast<device_list*>(&state);
        const kvtest::Printed printed = Capture([&] { EXPECT_EQ(KV_get_device_list(state, &list), -1); });
        EXPECT_EQ(list, nullptr) << state;
        // The reply is logged even when the state has no list.
        EXPECT_EQ(printed.out.rfind("KV_get_device_list JSON RESPONSE: {\"statusType\":", 0), 0u) << printed.out;
    }
}

// The record is filled with 0x5A bytes first; an unreadable reply, including a devices member that
// is not an array, must leave every byte of it.
TEST_F(DeviceListTest, UnreadableRepliesFailAndLeaveTheCallersRecord)
{
    StartWith();
    auto record = std::make_unique<device_list>();
    std::memset(record.get(), 0x5A, sizeof *record);
    for (const char* reply : {"", "not json", "[1,2]", "{\"statusType\":0,\"devices\":\"QR0000000001\"}"}) {
        transport->deviceListReply = reply;
        Capture([&] { EXPECT_EQ(CS_KV_get_device_list(0, record.get()), -1) << reply; });
        EXPECT_EQ(record->count, 0x5A5A5A5A);
    }
}

// A non-text entry still takes a slot, as an empty string, so the count is 3; the walk position is
// reset to 0 and the slot after the last is cleared.
TEST_F(DeviceListTest, CopyVariantFillsTheCallersRecord)
{
    StartWith();
    transport->deviceListReply = R"({"statusType":0,"devices":["QR0000000001",7,"QR0000000003"]})";
    auto record = std::make_unique<device_list>();
    std::memset(record.get(), 0x5A, sizeof *record);
    const kvtest::Printed printed = Capture([&] { EXPECT_EQ(__CS_KV_get_device_list(0, record.get()), 0); });
    EXPECT_EQ(printed.out.rfind("__CS_KV_get_device_list JSON RESPONSE: ", 0), 0u);
    EXPECT_EQ(record->count, 3);
    EXPECT_EQ(record->next_index, 0);
    EXPECT_STREQ(record->terminals[0], "QR0000000001");
    EXPECT_STREQ(record->terminals[1], "");  // not a text
    EXPECT_STREQ(record->terminals[2], "QR0000000003");
    EXPECT_EQ(record->terminals[3][0], '\0');
}

// A null output fails with -1 before the daemon is asked.
TEST_F(DeviceListTest, NullOutputsAreRefusedBeforeAnythingIsAsked)
{
    StartWith();
    EXPECT_EQ(KV_get_device_list(0, nullptr), -1);
    EXPECT_EQ(__CS_KV_get_device_list(0, nullptr), -1);
    EXPECT_EQ(KV_is_device_registered(nullptr), -1);
}

// Before the start, the pointer form clears the caller's pointer while the copy form leaves the
// caller's record, count 77, as it was.
TEST_F(DeviceListTest, BeforeTheStartListsAreNotReady)
{
    device_list* list = reinterpret_cast<device_list*>(this);
    EXPECT_EQ(KV_get_device_list(0, &list), KV_ERROR_SERVICE_NOT_READY);
    EXPECT_EQ(list, nullptr);
    auto record = std::make_unique<device_list>();
    record->count = 77;
    EXPECT_EQ(CS_KV_get_device_list(0, record.get()), KV_ERROR_SERVICE_NOT_READY);
    EXPECT_EQ(record->count, 77);
}

// Registration checks between the calls leave the list the caller already holds with its count and
// its walk position.
TEST_F(DeviceListTest, RegisteredCheckLeavesTheListACallerHolds)
{
    StartWith();
    transport->Add("QR0000000002", 2);
    device_list* list = nullptr;
    Capture([&] { ASSERT_EQ(KV_get_device_list(4, &list), 0); });
    Capture([] {
        EXPECT_EQ(KV_is_device_registered("QR0000000002"), 0);
        EXPECT_EQ(KV_is_device_registered("QR0000000009"), -1);
    });
    EXPECT_EQ(list->count, 1);
    EXPECT_STREQ(KV_get_next_terminal_no(list), kTerminal);
}

}  // namespace
