// The device list reply: of an empty daemon, and of each status type.
#include "device_list.h"

#include <gtest/gtest.h>
#include <string>

#include "fake_environment.h"
#include "daemon_uncalled.h"
#include "kv_daemon.h"

namespace {

// Status type 0 lists every device under "devices", and type 4 lists paired ones under "PAIRED".
// An empty daemon gives an empty array for each.
TEST(DeviceList, EmptyDaemon)
{
    kv::KvDaemon daemon(std::make_shared<kvtest::FakeEnvironment>());
    EXPECT_EQ(kv::DeviceListJson(daemon, 0), R"({"statusType":0,"devices":[]})");
    EXPECT_EQ(kv::DeviceListJson(daemon, 4), R"({"statusType":4,"PAIRED":[]})");
}

TEST(DeviceList, EachStatusType)
{
    kv::KvDaemon daemon(std::make_shared<kvtest::FakeEnvironment>());
    daemon.addDevices({"QR0000000001", "QR0000000002", "QZ0000000003", "QR0000000004", "QR0000000005"});
    const int32_t states[] = {kv::kDeviceDisconnected, kv::kDevicePaired, kv::kDevicePaired, kv::kDeviceConnected,
                              kv::kDeviceDisconnected};
    auto it = daemon.devices.begin();
    // Statuses are set in list order. The fifth device is DISCONNECTED but removed, so type 1
    // shows only the first: removed devices are not listed.
    for (int32_t s : states)
        (*it++)->status = s;
    daemon.removeDevice("QR0000000005");

    const struct {
        int32_t statusType;
        const char* json;
    } cases[] = {
        {0, R"({"statusType":0,"devices":["QR0000000001","QR0000000002","QZ0000000003","QR0000000004"]})"},
        {1, R"({"statusType":1,"DISCONNECTED":["QR0000000001"]})"},
        {2, R"({"statusType":2,"CONNECTED":["QR0000000004"]})"},
        {4, R"({"statusType":4,"PAIRED":["QR0000000002","QZ0000000003"]})"},
        {3, R"({"statusType":3})"},
        {5, R"({"statusType":5})"},
        {-1, R"({"statusType":-1})"},
        {2147483647, R"({"statusType":2147483647})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::DeviceListJson(daemon, c.statusType), c.json);
}

TEST(DeviceList, ProcessWideBufferIsOverwrittenByTheNextCall)
{
    // getDeviceListJson takes no daemon and returns one process-wide buffer. The second call
    // returns the same pointer with new contents, so a caller must copy the text before calling
    // again.
    const char* first = kv::getDeviceListJson(3);
    EXPECT_STREQ(first, R"({"statusType":3})");
    const char* second = kv::getDeviceListJson(5);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, R"({"statusType":5})");
}

}  // namespace
