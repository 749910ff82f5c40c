// The register's line against the daemon's own frame exchange: what the
// daemon reads of the register's answers, plain and under line faults.
#include <gtest/gtest.h>

#include "command_table.h"
#include "communication.h"
#include "environment.h"
#include "kv_daemon.h"
#include "register_fixture.h"

namespace kvtest {
namespace {

// Short waits: the daemon must never wait for the register in these tests.
std::shared_ptr<const kv::DaemonEnvironment> QuickEnvironment()
{
    kv::DaemonTimings t;
    t.readTotalTimeout = 20ms;
    t.ackWait = 1000ms;
    t.followUpReads = {20ms, 20ms, 5ms};
    return std::make_shared<kv::DaemonEnvironment>(t);
}

class DaemonInteropTest : public RegisterTest {
public:
    void SetUp() override
    {
        kv::RegisterOptions options;
        options.timings.chunkGap = 3ms;  // still longer than the daemon's read interval
        StartRegister(options);
        line.reset();  // the daemon holds the port here
        daemon.addDevice(reg->terminal());
        device = daemon.devices.front().get();
        ASSERT_EQ(kv::SerialCommunication(reg->portPath(), kv::kLineBaudRate, device->port), 0);
    }
    void TearDown() override
    {
        kv::CloseSerialCommunication(device->port);
        device->port = kv::kNoPort;
        RegisterTest::TearDown();
    }

    kv::KvDaemon daemon{QuickEnvironment()};
    kv::KvDevice* device = nullptr;
    std::array<uint8_t, kv::kGmp3BufferSize> buffer{};
};

TEST_F(DaemonInteropTest, TheDaemonReadsTheRegistersAnswers)
{
    struct Case {
        const char* what;
        std::function<void(kv::RegisterFaults&)> fault;
        int sendResult;
    };
    const Case cases[] = {
        {"plain", [](kv::RegisterFaults&) {}, 0},
        {"in chunks", [](kv::RegisterFaults& f) { f.Chunks(40); }, 0},
        {"split after a 0x03", [](kv::RegisterFaults& f) { f.SplitAfterEtxByte(); }, 0},
        {"garbage first", [](kv::RegisterFaults& f) { f.GarbageBeforeAnswer({0x41, 0x42}); }, 0},
    };
    int32_t pon = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.fault(reg->faults());
        const Bytes echo = host->EchoMessage(pon);
        ASSERT_EQ(device->trysendingPackage(echo.data(), echo.size()), c.sendResult);
        ASSERT_EQ(device->tryReceivingPackage(buffer, 1000), 0);
        const auto reply = HostSide::Parse<kv::EchoResponse>(Bytes(buffer.begin(), buffer.end()));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->head.packetOrderNumber, pon);
        EXPECT_TRUE(Wait(kv::JournalEvent::HostAck, {}, static_cast<std::size_t>(pon))) << "the daemon ACKed it";
        ++pon;
    }
}

TEST_F(DaemonInteropTest, BusyAndAnAnswerWithoutAckReachTheDaemonAsSuch)
{
    reg->faults().Busy(1);
    const Bytes echo = host->EchoMessage(1);
    EXPECT_EQ(device->trysendingPackage(echo.data(), echo.size()), 3);

    // An answer in place of the ACK is queued as a message nobody waited for.
    reg->faults().AnswerWithoutAck();
    const Bytes command = host->CommandMessage(kv::CommandType::VoidReceipt, 2, {});
    EXPECT_EQ(device->trysendingPackage(command.data(), command.size()), 3);
    std::array<uint8_t, kv::kGmp3BufferSize> found{};
    EXPECT_EQ(device->FindResponse(found, kv::ReplyTagOf(0xFF8B04), 2), 0);
}

}  // namespace
}  // namespace kvtest
