// Device events raised while a request runs reach the status callback after
// the request has released the daemon's locks, on the same thread.
#include <gtest/gtest.h>

#include "command_test_fixture.h"
#include "lock_probe.h"
#include "request_dispatcher.h"

namespace {

class EventDeliveryTest : public kvtest::CommandTest {};

TEST_F(EventDeliveryTest, MessageOfTheRegistersOwnDuringACommandReachesTheCallbackWithNoLockHeld)
{
    const kvtest::LockProbe probe(daemon, *device);
    // The register sends a message of its own (type 8) before it answers the
    // command (type 3, packet order number 1).
    pty.Send(kvtest::Join({{kvtest::kAck}, kvtest::Frame(kTerminal, 0xFF8E0A, 500),
                           kvtest::Frame(kTerminal, 0xFF8E04, 1)}));
    kv::OnStrMessage(daemon, kv::kDaemonEndpoint,
                     "{\"operation\":3,\"terminal\":\"QR0000000001\",\"type\":3,\"timeout\":1000}");
    EXPECT_EQ(replies.texts().size(), 1u);
    const std::vector<std::pair<uint32_t, bool>> expected = {{MessageEvent(kv::CommandType::OpenReceipt), true}};
    EXPECT_EQ(probe.seen(), expected);
}

}  // namespace
