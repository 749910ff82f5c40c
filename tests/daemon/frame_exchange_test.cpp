// Frames on a pty: acknowledged, refused or queued, however the bytes arrive.
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

#include "command_table.h"
#include "communication.h"
#include "device_on_pty.h"
#include "event_recorder.h"
#include "fake_environment.h"
#include "frames.h"
#include "hex.h"
#include "kv_daemon.h"
#include "pty_pair.h"
#include "response_texts.h"

using kv::CommandType;
using kvtest::Frame;
using kvtest::Join;
using kvtest::Message;

namespace {

const std::string kTerminal = kvtest::kDeviceTerminal;
// The answer bytes the tests exchange. The cases show results 0 for ACK, 1 for NACK or no answer,
// and 3 for BUSY.
constexpr uint8_t ACK = 0x06, NACK = 0x15, BUSY = 0x16;

uint32_t MessageEvent(uint32_t type)
{
    return kv::DeviceEventWord(kTerminal, kv::kEventMessage, type);
}

// The uint32_t overload also serves type codes outside CommandType, such as kUnknownCommandType.
uint32_t MessageEvent(CommandType type)
{
    return MessageEvent(kv::ToUnderlying(type));
}

// One registered terminal bound to a pty; the test plays the register on the master.
class FrameTest : public kvtest::DeviceOnPtyTest {
protected:
    void ClearQueue()
    {
        // Cleared under daemon.queueLock, the lock the daemon's queue code uses.
        std::lock_guard<std::mutex> guard(daemon.queueLock);
        device->queue.responses.clear();
    }
    std::vector<uint8_t> Received(std::size_t n) { return std::vector<uint8_t>(buffer.begin(), buffer.begin() + n); }
    // buffer starts zeroed, so an all-zero buffer shows that nothing was copied in.
    bool BufferIsClear() const { return std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }); }

    kvtest::EventRecorder events;
    std::array<uint8_t, kv::kGmp3BufferSize> buffer{};
};

TEST_F(FrameTest, AnswerToAFrame)
{
    const struct {
        const char* name;
        std::vector<uint8_t> answer;
        int result;
        std::vector<int32_t> queued;
        std::vector<uint32_t> events;
        std::vector<uint8_t> written;  // what the daemon answers on the line
    } cases[] = {
        {"ACK", {ACK}, 0, {}, {}, {}},
        {"NACK", {NACK}, 1, {}, {}, {}},
        {"BUSY", {BUSY}, 3, {}, {}, {}},
        {"a frame, then ACK", Join({Frame(kTerminal, 0xFF8E01, 7), {ACK}}), 0, {7},
         {MessageEvent(CommandType::SellItem)}, {ACK}},
        {"a frame alone", Frame(kTerminal, 0xFF8E0A, 8), 3, {8}, {MessageEvent(CommandType::OpenReceipt)}, {ACK}},
        {"a cut frame", {0x02, 0x00, 0x41, 0x51}, 1, {}, {}, {}},
        {"silence", {}, 1, {}, {}, {}},
    };
    for (const auto& c : cases) {
        ClearQueue();
        events.clear();
        if (!c.answer.empty())
            pty.Send(c.answer);
        EXPECT_EQ(device->receiveAckNack(), c.result) << c.name;
        EXPECT_EQ(QueuedPons(), c.queued) << c.name;
        EXPECT_EQ(events.words(), c.events) << c.name;
        // A pty hands bytes over asynchronously: wait for what is expected.
        EXPECT_EQ(c.written.empty() ? pty.ReceiveNow() : pty.Receive(c.written.size()), c.written) << c.name;
    }
}

TEST_F(FrameTest, SendingWritesOneFrameAndReturnsTheAnswer)
{
    // The answer is sent before the call: the pty holds it until the daemon reads. The daemon
    // writes exactly one frame, the message plus two framing bytes, and returns the answer's code.
    const auto message = Message(kTerminal, 0xFF8B01, 1);
    pty.Send({BUSY});  // the register's answer is already on its way
    EXPECT_EQ(device->trysendingPackage(message.data(), message.size()), 3);
    EXPECT_EQ(pty.Receive(message.size() + 2), Frame(message));

    pty.Send({NACK});
    EXPECT_EQ(device->trysendingPackage(message.data(), message.size()), 1);
}

TEST_F(FrameTest, SendingOnAPortThatIsGoneFailsWithoutWaiting)
{
    const auto message = Message(kTerminal, 0xFF8B01, 1);
    kv::CloseSerialCommunication(device->port);
    device->port = kv::kNoPort;
    // With no port, sending returns 1 without a single sleep, even for a zero length.
    EXPECT_EQ(device->trysendingPackage(message.data(), message.size()), 1);
    EXPECT_EQ(env->sleeps(), 0);
    EXPECT_EQ(device->trysendingPackage(message.data(), 0), 1);
}

TEST_F(FrameTest, ValidFrameIsAcknowledgedAndLeftInTheBuffer)
{
    const auto message = Message(kTerminal, 0xFF8E01, 5);
    // The awaited tag, so the frame's message goes to the buffer and the queue but raises no
    // event.
    device->expectedTag = 0xFF8E01;
    pty.Send(Frame(message));
    EXPECT_EQ(device->tryReceivingPackage(buffer, 1000), 0);
    EXPECT_EQ(pty.Receive(1), std::vector<uint8_t>{ACK});
    EXPECT_EQ(Received(message.size()), message);
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(message.size()), buffer.end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(QueuedPons(), std::vector<int32_t>{5});
    EXPECT_TRUE(events.words().empty());
}

TEST_F(FrameTest, ChunkEndingOnEtxByteDoesNotEndTheFrame)
{
    // Response code 3 puts a 0x03 three bytes before the end, past LEN bytes.
    const auto frame = Frame(kTerminal, 0xFF8E01, 6, 3);
    // Cutting two bytes before the end leaves a chunk whose last byte is 0x03. The asserts check
    // this, and that the cut lies past the LEN value, so a reader that stopped on an ETX byte
    // would stop too early.
    const std::size_t cut = frame.size() - 2;
    ASSERT_EQ(frame[cut - 1], 0x03);
    ASSERT_GT(cut, static_cast<std::size_t>(frame[1] << 8 | frame[2]));

    device->expectedTag = 0xFF8E01;
    pty.Send({frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(cut)});
    bool sent = false;
    // The rest of the frame arrives only at the first sleep, so the reader has to wait for it.
    env->onSleep = [&] {
        if (!sent)
            pty.Send({frame.begin() + static_cast<std::ptrdiff_t>(cut), frame.end()});
        sent = true;
    };
    EXPECT_EQ(device->tryReceivingPackage(buffer, 1000), 0);
    EXPECT_EQ(pty.Receive(1), std::vector<uint8_t>{ACK});
    // The buffer holds the frame without its first and last bytes.
    EXPECT_EQ(Received(frame.size() - 2), std::vector<uint8_t>(frame.begin() + 1, frame.end() - 1));
    EXPECT_EQ(QueuedPons(), std::vector<int32_t>{6});
}

TEST_F(FrameTest, ShortFrameIsRefusedThreeTimes)
{
    // LEN 30: consistent, but shorter than any message of the protocol.
    std::vector<uint8_t> shortFrame = {0x02, 0x00, 0x1E};
    shortFrame.insert(shortFrame.end(), kTerminal.begin(), kTerminal.end());
    const auto tag = kvtest::Hex("FF 8E 01");
    shortFrame.insert(shortFrame.end(), tag.begin(), tag.end());
    // LEN 30 counts the 12-byte terminal, the 3-byte tag and 15 body bytes. The XOR byte and ETX
    // follow.
    shortFrame.resize(shortFrame.size() + 15 + 1, 0);  // body, XOR byte
    shortFrame.push_back(0x03);

    int nacks = 0;
    // Plays a register that resends after each NACK, twice. The third NACK is read after the call,
    // and the call returns 3.
    env->onSleep = [&] {
        // The register repeats its frame after each NACK, as long as we refuse it.
        if (nacks < 2 && pty.Receive(1) == std::vector<uint8_t>{NACK}) {
            ++nacks;
            pty.Send(shortFrame);
        }
    };
    pty.Send(shortFrame);
    EXPECT_EQ(device->tryReceivingPackage(buffer, 1000), 3);
    EXPECT_EQ(pty.Receive(1), std::vector<uint8_t>{NACK});
    EXPECT_EQ(nacks, 2) << "three NACKs in all";
    EXPECT_TRUE(BufferIsClear());
}

TEST_F(FrameTest, NothingOrAnAnswerByteIsNotAcknowledged)
{
    EXPECT_EQ(device->tryReceivingPackage(buffer, 50), 1);
    EXPECT_EQ(env->sleeps(), 10) << "a frame read waits at least 100 ms";
    // A lone BUSY gives 3, and nothing is written back: no ACK for an answer byte.
    pty.Send({BUSY});
    EXPECT_EQ(device->tryReceivingPackage(buffer, 1000), 3);
    EXPECT_TRUE(BufferIsClear());
    EXPECT_TRUE(pty.ReceiveNow().empty());
}

TEST_F(FrameTest, TwoFramesInOneReadAreBothHandled)
{
    const auto answer = Message(kTerminal, 0xFF8E01, 5);
    device->expectedTag = 0xFF8E01;
    // Both frames come in one write. The awaited message fills the buffer, and the unsolicited one
    // is only queued and raises an event.
    pty.Send(Join({Frame(answer), Frame(kTerminal, 0xFF8E0A, 6)}));
    EXPECT_EQ(device->tryReceivingPackage(buffer, 1000), 0);
    EXPECT_EQ(pty.Receive(1), std::vector<uint8_t>{ACK});
    EXPECT_EQ(Received(answer.size()), answer);
    EXPECT_EQ(QueuedPons(), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(events.words(), std::vector<uint32_t>{MessageEvent(CommandType::OpenReceipt)});
}

TEST_F(FrameTest, MessageClassification)
{
    std::vector<uint8_t> tooLong = {0x02, 0x0F, 0xFD};  // LEN + 4 = 4097: more than a queue entry holds
    tooLong.insert(tooLong.end(), kTerminal.begin(), kTerminal.end());
    tooLong.insert(tooLong.end(), {0xFF, 0x8E, 0x01});
    // Header of 3 bytes, LEN bytes, then the XOR byte, filled with zeros, with ETX appended.
    tooLong.resize(3 + 0x0FFD + 1, 0);
    tooLong.push_back(0x03);

    const struct {
        const char* name;
        uint32_t expectedTag;
        std::vector<uint8_t> bytes;
        int result;
        std::vector<int32_t> queued;
        std::vector<uint32_t> events;
    } cases[] = {
        {"echo answer", 0, Frame(kTerminal, 0xFF8E64, 11), 0, {}, {}},
        {"Init answer", 0xFF8E01, Frame(kTerminal, 0xFF8E60, 12), 0, {}, {}},
        {"key answer, not awaited", 0, Frame(kTerminal, 0xFF8E62, 13), 0, {}, {}},
        {"key answer, awaited", 0xFF8E62, Frame(kTerminal, 0xFF8E62, 14), 0, {14}, {}},
        {"Close answer, not awaited", 0xFF8E01, Frame(kTerminal, 0xFF8E63, 15), 0, {}, {}},
        {"Close answer, awaited", 0xFF8E63, Frame(kTerminal, 0xFF8E63, 16), 0, {16}, {}},
        {"awaited command answer", 0xFF8E01, Frame(kTerminal, 0xFF8E01, 17), 0, {17}, {}},
        {"unsolicited", 0, Frame(kTerminal, 0xFF8E0A, 18), 3, {18}, {MessageEvent(CommandType::OpenReceipt)}},
        {"unsolicited, tag not in the table", 0, Frame(kTerminal, 0xFF8E70, 19), 3, {19},
         {MessageEvent(kv::kUnknownCommandType)}},
        {"unsolicited while another is awaited", 0xFF8E01, Frame(kTerminal, 0xFF8E28, 20), 0, {20},
         {MessageEvent(CommandType::ProgramLogo)}},
        {"unregistered terminal", 0, Frame("QR0000000002", 0xFF8E01, 21), 3, {}, {}},
        {"terminal number is twelve bytes", 0, Frame(std::string("QR000000000\0", 12), 0xFF8E01, 22), 3, {}, {}},
        {"frame, then NACK", 0xFF8E01, Join({Frame(kTerminal, 0xFF8E01, 23), {NACK}}), 1, {23}, {}},
        {"BUSY, then frame", 0xFF8E01, Join({{BUSY}, Frame(kTerminal, 0xFF8E01, 24)}), 3, {24}, {}},
        {"two unsolicited frames", 0, Join({Frame(kTerminal, 0xFF8E0A, 25), Frame(kTerminal, 0xFF8E28, 26)}), 3,
         {25, 26}, {MessageEvent(CommandType::OpenReceipt), MessageEvent(CommandType::ProgramLogo)}},
        {"frame too short for its fields", 0, {0x02, 0x00, 0x03, 'Q', 'R', '0', 0x03}, 1, {}, {}},
        {"frame too long for a queue entry", 0, tooLong, 3, {}, {}},
        {"frame cut off", 0, {0x02, 0x00, 0x41, 'Q', 'R'}, 1, {}, {}},
        {"lone ACK", 0, {ACK}, 0, {}, {}},
        {"nothing", 0, {}, 1, {}, {}},
    };
    for (const auto& c : cases) {
        ClearQueue();
        events.clear();
        device->expectedTag = c.expectedTag;
        EXPECT_EQ(device->MessageHandler(c.bytes.data(), c.bytes.size()), c.result) << c.name;
        EXPECT_EQ(QueuedPons(), c.queued) << c.name;
        EXPECT_EQ(events.words(), c.events) << c.name;
    }
}

TEST_F(FrameTest, UnsolicitedMessageRestoresTheEchoInterval)
{
    // An unsolicited message sets an interval of 1 back to 5.
    daemon.setEchoInterval(1);
    const auto frame = Frame(kTerminal, 0xFF8E0A, 30);
    device->MessageHandler(frame.data(), frame.size());
    EXPECT_EQ(daemon.getEchoInterval(), 5);
}

TEST_F(FrameTest, RepeatedPacketOrderNumberIsQueuedOnce)
{
    const auto a = Frame(kTerminal, 0xFF8E0A, 40);
    const auto b = Frame(kTerminal, 0xFF8E0A, 41);
    // The queue drops a frame whose order number is already queued, even behind other entries. 40
    // twice in one buffer, 40 again, and 40 after 41 each leave one 40.
    const auto both = Join({a, a});
    device->MessageHandler(both.data(), both.size());
    device->MessageHandler(a.data(), a.size());
    device->MessageHandler(b.data(), b.size());
    device->MessageHandler(a.data(), a.size());  // still queued further back
    EXPECT_EQ(QueuedPons(), (std::vector<int32_t>{40, 41}));
    EXPECT_EQ(events.words().size(), 2u) << "one event per message queued";
}

TEST_F(FrameTest, FindResponseTakesTheNewestMatch)
{
    const std::vector<std::vector<uint8_t>> messages = {
        Message(kTerminal, 0xFF8E01, 1), Message(kTerminal, 0xFF8E02, 2), Message(kTerminal, 0xFF8E01, 3)};
    for (const auto& m : messages) {
        const auto withEtx = Join({m, {0x03}});
        // pushMessage expects the trailing 0x03 after the message.
        ASSERT_EQ(daemon.pushMessage(withEtx.data(), withEtx.size()), 0);
    }
    auto without = [](const std::vector<uint8_t>& m) { return std::vector<uint8_t>(m.begin(), m.end() - 1); };

    // With 0 as the number, the newest entry with the tag (order 3) is taken over order 1. Matches
    // leave the queue, as the queue checks that follow show.
    EXPECT_EQ(device->FindResponse(buffer, 0xFF8E01, 0), 0);
    EXPECT_EQ(Received(messages[2].size() - 1), without(messages[2])) << "LEN field and body, no XOR byte";
    EXPECT_EQ(buffer[messages[2].size() - 1], 0);
    EXPECT_EQ(QueuedPons(), (std::vector<int32_t>{1, 2}));

    buffer.fill(0);
    // 1000001 matches order 1.
    EXPECT_EQ(device->FindResponse(buffer, 0xFF8E01, 1000001), 0) << "the wire carries the number modulo 10^6";
    EXPECT_EQ(Received(messages[0].size() - 1), without(messages[0]));

    // No entry has tag 0xFF8E02 with order 5, and none has tag 0xFF8E05, so both give 1 and take
    // nothing.
    EXPECT_EQ(device->FindResponse(buffer, 0xFF8E02, 5), 1);
    EXPECT_EQ(device->FindResponse(buffer, 0xFF8E05, 0), 1);
    EXPECT_EQ(QueuedPons(), std::vector<int32_t>{2});
    // A 4-byte span is enough to succeed: the copy stops at the span's size.
    EXPECT_EQ(device->FindResponse(std::span<uint8_t>(buffer).first(4), 0xFF8E02, 2), 0) << "bounded copy";
}

TEST_F(FrameTest, ArbitraryBytesNeverCrash)
{
    // A fixed seed makes the 2000 rounds the same on every run.
    std::mt19937 random(20170414);
    const auto valid = Frame(kTerminal, 0xFF8E01, 50);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes(random() % 300);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
        // Plant frame starts, plausible lengths and pieces of a real frame.
        for (std::size_t k = 0; k + 3 < bytes.size(); k += 1 + random() % 40) {
            bytes[k] = 0x02;
            bytes[k + 1] = 0;
            bytes[k + 2] = static_cast<uint8_t>(random() % 80);
            if (random() % 4 == 0 && k + 3 + valid.size() <= bytes.size())
                std::copy(valid.begin(), valid.end(), bytes.begin() + static_cast<std::ptrdiff_t>(k));
        }
        device->expectedTag = random() % 2 ? 0xFF8E01 : 0;
        const int r = device->MessageHandler(bytes.data(), bytes.size());
        EXPECT_TRUE(r == 0 || r == 1 || r == 3);
        // The same bytes are pushed straight into the queue as well. Only the absence of a crash
        // is checked there.
        daemon.pushMessage(bytes.data(), bytes.size());
    }
}

}  // namespace
