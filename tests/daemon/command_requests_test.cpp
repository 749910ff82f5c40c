// Device commands from a JSON request through the router to the register on
// a pseudo-terminal and back.
#include <gtest/gtest.h>

#include "command_test_fixture.h"
#include "hex.h"

using kvtest::Frame;
using kvtest::Join;
using kvtest::kAck;
using kvtest::kNack;

namespace {

// Each test sends JSON text to the daemon's endpoint, as a client would, and keeps the text that
// comes back in reply.
class RequestTest : public kvtest::CommandTest {
protected:
    // Returns what KvIPC_Request returns, which for an answered command is the length of the reply
    // text, as the first test checks; tries is passed through unchanged.
    int32_t Request(const std::string& text, int32_t tries = 10)
    {
        return kv::KvIPC_Request(kv::kDaemonEndpoint, text.c_str(), reply, tries);
    }
    // Builds an operation 3 request; Command(26, "{\"lineno\":3}") gives
    // {"operation":3,"terminal":"QR0000000001","type":26,"timeout":9000,"data":{"lineno":3}}.
    std::string Command(uint32_t type, const std::string& data, uint32_t timeout = 9000) const
    {
        return "{\"operation\":3,\"terminal\":\"" + std::string(kTerminal) + "\",\"type\":" + std::to_string(type) +
               ",\"timeout\":" + std::to_string(timeout) + ",\"data\":" + data + "}";
    }
    // The reply of a command that ended without an answer carries only the terminal, the status
    // code and its text.
    std::string Status(int status, const std::string& response) const
    {
        return "{\"terminal Seri no\":\"" + std::string(kTerminal) + "\",\"status\":" + std::to_string(status) +
               ",\"response\":\"" + response + "\"}";
    }

    std::string reply;
};

TEST_F(RequestTest, JsonRequestToTheRegisterAndBack)
{
    std::vector<uint8_t> plain = {0x03, 'F', 'I', 'R', 'M', 'A'};
    plain.resize(33, 0);
    plain.push_back(0x02);
    pty.Send(Join({{kAck}, Frame(kvtest::DataAnswer(kTerminal, 0xFF8E54, 1, 0xDFE124, plain))}));

    const std::string expected =
        "{\"lineNo\":3,\"descr\":\"FIRMA\",\"style\":2,\"terminal Seri no\":\"QR0000000001\",\"status\":0,"
        "\"response\":\"OK\"}";
    // The data {"lineno":3} goes out as the single payload byte 0x03, and the answer is returned
    // to this caller rather than posted through the message callback.
    EXPECT_EQ(Request(Command(26, "{\"lineno\":3}")), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(reply, expected);
    const auto sent = kvtest::ReadSentMessage(TakeWritten(1).message);
    EXPECT_EQ(sent.groupTag, 0xFF8B54u);
    EXPECT_EQ(kvtest::Decrypt(kvtest::TestSession(), sent.ciphertext), std::vector<uint8_t>{0x03});
    EXPECT_TRUE(replies.texts().empty());
}

TEST_F(RequestTest, TurkishLettersReachTheRegisterAsIsoBytesAndTypeDefaultsToZero)
{
    pty.Send({kNack});
    // No "type" field: the command sent carries group tag 0xFF8B01, and Ş arrives as the byte 0xDE
    // at the head of the description.
    const std::string request = "{\"operation\":3,\"terminal\":\"QR0000000001\",\"timeout\":9000,"
                                "\"data\":{\"descr\":\"ŞEKER\",\"qty\":1000,\"price\":250,\"section\":1,\"plu\":0}}";
    Request(request);
    EXPECT_EQ(reply, Status(-1, "Not able to send message package."));
    const auto sent = kvtest::ReadSentMessage(TakeWritten().message);
    EXPECT_EQ(sent.groupTag, 0xFF8B01u);
    const auto payload = kvtest::Decrypt(kvtest::TestSession(), sent.ciphertext);
    ASSERT_EQ(payload.size(), 40u);
    EXPECT_EQ(kvtest::ToHex(payload.data(), 6), "DE454B455200");
}

TEST_F(RequestTest, RefusedRequestSendsNothing)
{
    // This discount request is refused before anything is written, so the number counter stays at
    // 1.
    Request(Command(2, "{\"descr\":\"iskonto\",\"amount\":-500,\"type\":0,\"index\":0,\"mode\":0}"));
    EXPECT_EQ(reply, Status(-1, "Not able to send message package."));
    EXPECT_TRUE(pty.ReceiveNow().empty());
    EXPECT_EQ(device->nextPon, 1u);
}

TEST_F(RequestTest, SilenceGivesMinusFour)
{
    pty.Send({kAck});
    // With only an ACK on the line the 2000 ms wait runs out, and the echo interval becomes 1.
    Request(Command(26, "{\"lineno\":3}", 2000));
    EXPECT_EQ(reply, Status(-4, "Message is sent but there is not response package."));
    EXPECT_EQ(daemon.getEchoInterval(), 1);
}

TEST_F(RequestTest, TerminalThatIsNotPairedGetsMinusTwoAndNothingIsWritten)
{
    // Connected but not paired: the request is answered -2 without touching the port.
    device->status = kv::kDeviceConnected;
    Request(Command(26, "{\"lineno\":3}"));
    EXPECT_EQ(reply, Status(-2, "Device not Registered."));
    EXPECT_TRUE(pty.ReceiveNow().empty());
}

TEST_F(RequestTest, AnswerOfTheRegistersOwnIsAnnouncedAndFetched)
{
    // A payment answer that arrives on its own (its command had given up),
    // read by the next exchange on the port, here the device thread's.
    const auto main = kvtest::Hex("05 000000000000 000000000017");
    pty.Send(Frame(kvtest::DataAnswer(kTerminal, 0xFF8E02, 9, 0xDFE102, main)));
    {
        std::lock_guard guard(device->lock);
        std::array<uint8_t, kv::kGmp3BufferSize> buffer{};
        // Read under the device lock as the device thread would: a frame that answers no running
        // command yields 3, is announced as a Payment message and waits in the queue.
        EXPECT_EQ(device->tryReceivingPackage(buffer, 100), 3);
    }
    EXPECT_EQ(events.words(), std::vector<uint32_t>{MessageEvent(kv::CommandType::Payment)});

    const std::string expected = "{\"receipt status\":5,\"change\":0,\"receipt id\":17,\"terminal Seri no\":\"" +
                                 std::string(kTerminal) + "\",\"status\":0,\"response\":\"OK\"}";
    // Operation 7 fetches the queued message for the terminal, decoded into receipt fields, and
    // empties the queue.
    EXPECT_EQ(Request("{\"operation\":7,\"terminal\":\"QR0000000001\"}"), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(reply, expected);
    EXPECT_TRUE(QueuedPons().empty());
}

}  // namespace
