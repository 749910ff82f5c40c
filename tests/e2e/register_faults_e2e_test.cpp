// Registers that misbehave on the line, end to end: a paired virtual register
// answers commands sent through the router while one of its faults is on.
#include <algorithm>
#include <gtest/gtest.h>

#include "daemon_with_registers.h"
#include "message_router.h"
#include "trust_anchors.h"

namespace kvtest {
namespace {

const std::string kTerminal = "QR0000000001";
const std::string kHeaderLineMembers = R"("lineNo":3,"descr":"HEADER","style":1,)";

std::string Reply(const std::string& members, kv::ResponseCode code, const std::string& response)
{
    return "{" + members + "\"terminal Seri no\":\"" + kTerminal +
           "\",\"status\":" + std::to_string(kv::ToUnderlying(code)) + ",\"response\":\"" + response + "\"}";
}

class RegisterFaultsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kv::TrustAnchorsAreTestAuthority())
            GTEST_SKIP() << "the virtual register is certified by the test authority";
        reg = &world.AddRegister(kTerminal);
        reg->SetAnswerHook(kv::CommandType::ReadHeaderLine, [](const kv::RegisterCommand&) {
            std::vector<uint8_t> plain = {0x03, 'H', 'E', 'A', 'D', 'E', 'R'};
            plain.resize(33, 0);
            plain.push_back(0x01);
            return kv::RegisterAnswer{kv::ResponseCode::Ok, 0xDFE124, plain, true, {}};
        });
        world.Start();
        ASSERT_TRUE(world.WaitForPaired(kTerminal));
        kv::KvIPC_BindDaemon(world.daemon.get());
    }
    void TearDown() override { kv::KvIPC_BindDaemon(nullptr); }

    std::string ReadHeaderLine()
    {
        const std::string request = "{\"operation\":3,\"terminal\":\"" + kTerminal +
                                    "\",\"type\":" + std::to_string(kv::ToUnderlying(kv::CommandType::ReadHeaderLine)) +
                                    ",\"timeout\":9000,\"data\":{\"lineno\":3}}";
        std::string reply;
        kv::KvIPC_Request(kv::kDaemonEndpoint, request.c_str(), reply, 10);
        return reply;
    }

    DaemonWithRegisters world;
    kv::VirtualRegister* reg = nullptr;
};

TEST_F(RegisterFaultsEndToEnd, AnswerWithoutItsHmacIsACryptoError)
{
    ASSERT_EQ(ReadHeaderLine(), Reply(kHeaderLineMembers, kv::ResponseCode::Ok, "OK"));
    reg->faults().AnswerWithoutHmac();
    EXPECT_EQ(ReadHeaderLine(), Reply("", kv::ResponseCode::CryptoError, "Kripto Hatası")) << "no decoded members";
    EXPECT_EQ(ReadHeaderLine(), Reply(kHeaderLineMembers, kv::ResponseCode::Ok, "OK"));
}

// The answer behind a stray STX that announces more than any frame holds is
// taken at once: ACKed, never NACKed and sent again.
TEST_F(RegisterFaultsEndToEnd, AnswerBehindAStrayStxIsTakenAtOnce)
{
    const std::size_t mark = reg->journal().Size();
    reg->faults().StrayStxBeforeAnswer(0xFFFF);
    EXPECT_EQ(ReadHeaderLine(), Reply(kHeaderLineMembers, kv::ResponseCode::Ok, "OK"));
    // The register journals the daemon's ACK once it has read it.
    ASSERT_TRUE(reg->journal().WaitFor(kv::RegisterJournal::Is(kv::JournalEvent::HostAck), kEventWait, mark));
    const auto entries = reg->journal().Entries();
    const auto from = entries.begin() + static_cast<std::ptrdiff_t>(mark);
    EXPECT_EQ(std::count_if(from, entries.end(), kv::RegisterJournal::Is(kv::JournalEvent::HostNack)), 0);
    EXPECT_EQ(std::count_if(from, entries.end(), kv::RegisterJournal::Is(kv::JournalEvent::Answer, "command")), 1);
}

// A register that restarted its session answers echoes with a key-check value
// that is not ours, and refuses our commands with its crypto-error code.
// Either way the daemon finds it out, pairs it anew, and commands go again.
TEST_F(RegisterFaultsEndToEnd, RegisterThatLostItsSessionIsPairedAnewThroughItsEcho)
{
    reg->RestartSession();
    world.env->Advance(6s);
    ASSERT_TRUE(world.WaitForDisconnected(kTerminal)) << "the keep-alive found it out";
    ASSERT_TRUE(world.WaitForPaired(kTerminal, 2));
    EXPECT_EQ(ReadHeaderLine(), Reply(kHeaderLineMembers, kv::ResponseCode::Ok, "OK"));
}

TEST_F(RegisterFaultsEndToEnd, RegisterThatLostItsSessionIsPairedAnewThroughACommand)
{
    reg->RestartSession();
    EXPECT_EQ(ReadHeaderLine(), Reply("", kv::ResponseCode::CryptoError, "Kripto Hatası"))
        << "its own code, told to the caller";
    ASSERT_TRUE(world.WaitForDisconnected(kTerminal));
    ASSERT_TRUE(world.WaitForPaired(kTerminal, 2));
    EXPECT_EQ(ReadHeaderLine(), Reply(kHeaderLineMembers, kv::ResponseCode::Ok, "OK"));
    EXPECT_EQ(world.events.count(DaemonWithRegisters::StatusWord(kTerminal, kv::kDeviceDisconnected)), 1u);
}

}  // namespace
}  // namespace kvtest
