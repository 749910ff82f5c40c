// The command exchange against a register played on a pty: messages, answers, busy, silence, lost sessions.
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <termios.h>
#include <thread>

#include "command_test_fixture.h"
#include "hex.h"
#include "protocol_printing.h"

using kv::CommandType;
using kvtest::DataAnswer;
using kvtest::Frame;
using kvtest::Join;
using kvtest::kAck;
using kvtest::kBusyByte;
using kvtest::kNack;

namespace {

// The header line read (FF8B54) is answered with FF8E54 and DFE124.
constexpr uint32_t kHeaderLineAnswer = 0xFF8E54;

std::vector<uint8_t> HeaderLinePlain()
{
    std::vector<uint8_t> plain = {0x03, 0xDE, 'E', 'K', 'E', 'R'};
    plain.resize(33, 0);
    plain.push_back(0x01);
    return plain;
}

class ExchangeTest : public kvtest::CommandTest {
protected:
    std::vector<uint8_t> AnswerFrame(uint32_t pon)
    {
        return Frame(DataAnswer(kTerminal, kHeaderLineAnswer, pon, 0xDFE124, HeaderLinePlain()));
    }
    std::string DecodedReply() const
    {
        return std::string("{\"lineNo\":3,\"descr\":\"ŞEKER\",\"style\":1,\"terminal Seri no\":\"") + kTerminal +
               "\",\"status\":0,\"response\":\"OK\"}";
    }
};

TEST_F(ExchangeTest, DataMessageOfEachShape)
{
    // A NACK ends each exchange right after the send: the wire is what counts.
    const struct {
        CommandType type;
        bool dataItem;
        std::size_t cipherLength;
    } cases[] = {
        {CommandType::VoidReceipt, false, 0},     // no data item, no HMAC
        {CommandType::ReadVersion, true, 0},      // an empty data item and the HMAC of empty data
        {CommandType::SellItem, true, 64},        // 40 plain bytes
        {CommandType::SellItemList, true, 1216},  // 1201
        {CommandType::ProgramLogo, true, 1824},   // 1810
        {CommandType::CashierLogin, true, 32},    // cashier login, 7 bytes
    };
    uint32_t pon = 1;
    for (const auto& c : cases) {
        const kv::CommandInfo* command = kv::FindCommand(kv::ToUnderlying(c.type));
        std::vector<uint8_t> payload(command->payloadLength);
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<uint8_t>(i * 7 + kv::ToUnderlying(c.type));
        pty.Send({kNack});
        EXPECT_EQ(Send(c.type, payload), 1) << c.type;
        const auto sent = kvtest::ReadSentMessage(TakeWritten().message);
        EXPECT_EQ(sent.groupTag, command->groupTag) << c.type;
        EXPECT_EQ(sent.pon, pon++) << "a command that was not acknowledged still uses its number";
        EXPECT_EQ(sent.dataTag, c.dataItem ? command->dataTag : 0u) << c.type;
        EXPECT_EQ(sent.ciphertext.size(), c.cipherLength) << c.type;
        EXPECT_EQ(sent.hmac.has_value(), c.dataItem) << c.type;
        if (c.dataItem) {
            EXPECT_EQ(sent.hmac, kvtest::Hmac(kvtest::TestSession(), sent.ciphertext)) << c.type;
        }
        if (c.cipherLength > 0) {
            EXPECT_EQ(kvtest::Decrypt(kvtest::TestSession(), sent.ciphertext), payload) << c.type;
        }
    }
    EXPECT_TRUE(replies.texts().empty()) << "nothing is posted for a command that was not sent";
}

TEST_F(ExchangeTest, PasswordOfALoginIsNotPrinted)
{
    // Cashier 1, password "918273".
    const std::vector<uint8_t> payload = {0x01, '9', '1', '8', '2', '7', '3'};
    pty.Send({kNack});
    const std::string printed = kvtest::CaptureStdout([&] { EXPECT_EQ(Send(CommandType::CashierLogin, payload), 1); });
    EXPECT_NE(printed.find("Giden dec paket :  => BufLen:7"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("39 31 38 32 37 33"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("A0 A1 A2"), std::string::npos) << "the IV is key material";
}

TEST_F(ExchangeTest, AnswerAfterTheAckIsAcknowledgedAndPosted)
{
    pty.Send(Join({{kAck}, AnswerFrame(1)}));
    const auto before = device->lastActivity;
    EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}), 0);
    EXPECT_EQ(replies.only(), DecodedReply());
    EXPECT_EQ(TakeWritten(1).after, std::vector<uint8_t>{kAck});
    EXPECT_TRUE(events.words().empty());
    EXPECT_TRUE(QueuedPons().empty());
    EXPECT_GT(device->lastActivity, before);
    EXPECT_EQ(device->expectedTag, 0u);
}

// Memory that runs out in the middle of a command (here at its first wait)
// reaches the caller, whose export turns it into its failure; the device is
// left as between commands, so its keep-alive and its next command go on.
TEST_F(ExchangeTest, CommandThatRunsOutOfMemoryLeavesTheDeviceAsBetweenCommands)
{
    env->onSleep = [] { throw std::bad_alloc(); };
    EXPECT_THROW(Send(CommandType::ReadHeaderLine, {0x03}), std::bad_alloc);
    env->onSleep = nullptr;
    EXPECT_EQ(device->expectedTag, 0u);
    EXPECT_FALSE(device->exchangeDeadline.has_value());
    pty.ReceiveNow();
    pty.Send(Join({{kAck}, AnswerFrame(2)}));
    EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}), 0);
    EXPECT_EQ(replies.only(), DecodedReply());
}

TEST_F(ExchangeTest, AnswerThatCameBeforeOrInsteadOfTheAckIsTheAnswer)
{
    const struct {
        const char* name;
        std::vector<uint8_t> (*line)(const std::vector<uint8_t>& answer);
    } cases[] = {
        {"answer, then ACK", [](const auto& a) { return Join({a, {kAck}}); }},
        {"answer alone", [](const auto& a) { return a; }},
        {"answer, then BUSY", [](const auto& a) { return Join({a, {kBusyByte}}); }},
        {"answer, then NACK", [](const auto& a) { return Join({a, {kNack}}); }},
    };
    uint32_t pon = 1;
    for (const auto& c : cases) {
        replies.clear();
        pty.Send(c.line(AnswerFrame(pon++)));
        EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}), 0) << c.name;
        EXPECT_EQ(replies.only(), DecodedReply()) << c.name;
        EXPECT_TRUE(events.words().empty()) << c.name << ": the command's own answer is not announced";
        EXPECT_TRUE(QueuedPons().empty()) << c.name;
        TakeWritten();
    }
}

TEST_F(ExchangeTest, AnswerBehindAMessageOfTheRegistersOwn)
{
    // ACK, then an unrelated frame (a receipt id, pon 50); the answer follows
    // while the daemon waits.
    pty.Send(Join({{kAck}, Frame(DataAnswer(kTerminal, 0xFF8E0A, 50, 0xDFE10A, kvtest::Hex("000000000042")))}));
    bool answered = false;
    env->onSleep = [&] {
        if (!answered)
            pty.Send(AnswerFrame(1));
        answered = true;
    };
    EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}), 0);
    EXPECT_EQ(replies.only(), DecodedReply());
    EXPECT_EQ(events.words(), std::vector<uint32_t>{MessageEvent(kv::CommandType::OpenReceipt)});
    EXPECT_EQ(QueuedPons(), std::vector<int32_t>{50}) << "the other message waits for its fetch";
}

TEST_F(ExchangeTest, BusyGivesCode9WithoutReading)
{
    // An answer is on the line behind the BUSY: reading it would ACK it.
    pty.Send(Join({{kBusyByte}, AnswerFrame(1)}));
    const auto before = device->lastActivity;
    EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}), 0);
    EXPECT_EQ(replies.only(), std::string("{\"terminal Seri no\":\"") + kTerminal +
                                  "\",\"status\":9,\"response\":\"Yazarkasa cevap vermiyor. Tekrar deneyiniz.\"}");
    EXPECT_EQ(env->sleeps(), 0) << "no read waited";
    EXPECT_TRUE(TakeWritten().after.empty()) << "no frame was read and acknowledged";
    EXPECT_GT(device->lastActivity, before);
    EXPECT_EQ(device->nextPon, 2u);
}

kv::KvDaemon* gDaemonOfCallback = nullptr;

int RemoveTheTerminal(const char*, const char*)
{
    gDaemonOfCallback->removeDevice("QR0000000001");
    return 0;
}

// The reply of a busy register reaches the application while the command is
// still on the stack; a callback that removes the terminal must not pull the
// device out from under it (the sanitizers see it if it does).
TEST_F(ExchangeTest, ReplyCallbackMayRemoveTheTerminal)
{
    pty.Send({kBusyByte});
    gDaemonOfCallback = &daemon;
    kv::KvIPC_SetMessageCallback(&RemoveTheTerminal);
    EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}), 0);
    kv::KvIPC_SetMessageCallback(nullptr);
    EXPECT_TRUE(daemon.devices.empty());
}

TEST_F(ExchangeTest, SilenceGivesNoAnswerAndFasterEchoes)
{
    using namespace std::chrono_literals;
    pty.Send({kAck});
    EXPECT_EQ(daemon.getEchoInterval(), 5);
    const kv::SteadyTime start = env->SteadyNow();
    EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}, 3000), 4);
    const auto took = env->SteadyNow() - start;
    EXPECT_TRUE(replies.texts().empty());
    EXPECT_EQ(daemon.getEchoInterval(), 1);
    EXPECT_GE(took, 3000ms) << "the read waited the whole time-out";
    EXPECT_LT(took, 3200ms);
    EXPECT_EQ(device->expectedTag, 0u);
}

TEST_F(ExchangeTest, RegisterThatKeepsTalkingWithoutAnsweringIsNotEchoedFaster)
{
    pty.Send({kAck});
    uint32_t pon = 50;
    env->onSleep = [&] { pty.Send(AnswerFrame(pon++)); };
    EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}, 200), 4);
    EXPECT_TRUE(replies.texts().empty());
    EXPECT_FALSE(QueuedPons().empty());
    EXPECT_EQ(daemon.getEchoInterval(), 5) << "the register was heard until the time was up";
}

// However the bytes arrive, a command ends within its wait and one read
// time-out of the port; a stray STX announcing more than any frame holds
// does not hide the answer behind it.
TEST_F(ExchangeTest, CommandEndsWithinItsWaitHoweverTheBytesArrive)
{
    using namespace std::chrono_literals;
    constexpr uint32_t kWait = 1000;
    const struct {
        const char* name;
        std::vector<uint8_t> first;  // sent before the command
        uint8_t trickle;             // then one byte at each of the daemon's sleeps (0: none)
        int result;
    } cases[] = {
        {"a stray STX announcing 0xFFFF before the answer", Join({{kAck, 0x02, 0xFF, 0xFF}, AnswerFrame(1)}), 0, 0},
        {"a stray STX announcing 0xFFFF, then silence", {kAck, 0x02, 0xFF, 0xFF}, 0, 4},
        {"a frame that never ends, a byte at a time", {kAck, 0x02, 0x0F, 0xA0}, 0x41, 4},
        {"bytes that never make a frame, one at a time", {kAck}, 0x41, 4},
        {"a stray STX announcing 0xFFFF, then a byte at a time", {kAck, 0x02, 0xFF, 0xFF}, 0x41, 4},
    };
    for (const auto& c : cases) {
        replies.clear();
        pty.Send(c.first);
        env->onSleep = [&] {
            if (c.trickle != 0)
                pty.Send({c.trickle});
        };
        const kv::SteadyTime start = env->SteadyNow();
        EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}, kWait), c.result) << c.name;
        const auto took = std::chrono::duration_cast<kv::Milliseconds>(env->SteadyNow() - start);
        env->onSleep = nullptr;
        EXPECT_LE(took, kv::Milliseconds{kWait} + env->timings().readTotalTimeout + 100ms) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(replies.only(), DecodedReply()) << c.name;
            EXPECT_EQ(TakeWritten(1).after, std::vector<uint8_t>{kAck}) << c.name << ": taken at once, not NACKed";
        }
        pty.ReceiveNow();
        ::tcflush(device->port, TCIFLUSH);  // what the daemon left unread
    }
}

// A register that could not decrypt or authenticate a command lost the
// session: its answer goes to the caller, and the terminal is disconnected to
// be found again and paired anew. Its other refusals change nothing.
TEST_F(ExchangeTest, RegisterThatCannotDecryptTheCommandIsPairedAnew)
{
    const struct {
        const char* code;
        bool lost;
    } cases[] = {{"03", true}, {"04", false}, {"07", false}, {"00", false}};
    uint32_t pon = 1;
    for (const auto& c : cases) {
        replies.clear();
        events.clear();
        device->status = kv::kDevicePaired;
        if (device->port == kv::kNoPort) {
            ASSERT_EQ(OpenPort(), kv::kPortOpened);
        }
        kvtest::AnswerParts answer;
        answer.terminal = kTerminal;
        answer.groupTag = kHeaderLineAnswer;
        answer.pon = pon++;
        answer.code = c.code;
        pty.Send(Join({{kAck}, Frame(kvtest::AnswerMessage(answer))}));
        EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}), 0) << c.code;
        ASSERT_EQ(replies.texts().size(), 1u) << c.code;
        EXPECT_NE(replies.only().find(std::string("\"status\":") + (c.code[0] == '0' ? c.code + 1 : c.code) + ","),
                  std::string::npos)
            << replies.only();
        EXPECT_EQ(device->status, c.lost ? kv::kDeviceDisconnected : kv::kDevicePaired) << c.code;
        EXPECT_EQ(device->port == kv::kNoPort, c.lost) << c.code;
        EXPECT_EQ(events.words(), c.lost ? std::vector<uint32_t>{kv::DeviceEventWord(kTerminal, kv::kEventStatus, 1)}
                                         : std::vector<uint32_t>{})
            << c.code;
        pty.ReceiveNow();
    }
}

// The wait bounds the whole command: a port that another exchange holds past
// it (the keep-alive of this register gone silent, say) is not waited for
// any longer, and nothing is sent.
TEST_F(ExchangeTest, PortHeldPastTheWaitIsNotWaitedFor)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    std::thread holder([&] {
        std::lock_guard port(device->lock);
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    std::promise<int> result;
    std::thread sender([&] { result.set_value(Send(CommandType::ReadHeaderLine, {0x03}, 0)); });
    std::future<int> sent = result.get_future();
    const bool returned = sent.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    sender.join();
    holder.join();
    EXPECT_TRUE(returned) << "waited for the port past its wait";
    EXPECT_EQ(sent.get(), 1);
    EXPECT_TRUE(pty.ReceiveNow().empty()) << "nothing went out";
    EXPECT_TRUE(replies.texts().empty());
}

TEST_F(ExchangeTest, AnswerWithAnotherNumberIsNotTaken)
{
    pty.Send(Join({{kAck}, AnswerFrame(7)}));
    EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}), 4);
    EXPECT_TRUE(replies.texts().empty());
    EXPECT_EQ(QueuedPons(), std::vector<int32_t>{7});
}

TEST_F(ExchangeTest, ConsecutiveCommandsTakeConsecutiveNumbers)
{
    for (uint32_t pon = 1; pon <= 3; ++pon) {
        pty.Send(Join({{kAck}, AnswerFrame(pon)}));
        EXPECT_EQ(Send(CommandType::ReadHeaderLine, {0x03}), 0);
        EXPECT_EQ(kvtest::ReadSentMessage(TakeWritten(1).message).pon, pon);
    }
    EXPECT_EQ(replies.texts().size(), 3u);
}

}  // namespace
