// The daemon's facilities that nothing running calls (daemon_uncalled.h).
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "call_cases.h"
#include "communication.h"
#include "daemon_uncalled.h"
#include "device_on_pty.h"
#include "digest.h"
#include "fake_environment.h"
#include "frames.h"
#include "hex.h"
#include "kv_daemon.h"
#include "pty_pair.h"

using kvtest::Frame;
using kvtest::ToHex;

namespace {

const std::string kTerminal = kvtest::kDeviceTerminal;

// The device's port opened by openPort.
class UncalledOnAPortTest : public kvtest::DeviceOnPtyTest {
protected:
    kv::PortOpenResult OpenPort() override
    {
        // The real openPort opens the pseudo-terminal's path, so the port and reader code run
        // against a live descriptor.
        device->portName = pty.path();
        return device->openPort();
    }
};

TEST_F(UncalledOnAPortTest, AnswerBytes)
{
    device->sendAck();
    device->sendNack();
    // sendAck writes 06 and sendNack writes 15, one byte each and in call order.
    EXPECT_EQ(ToHex(pty.Receive(2)), "0615");
}

TEST_F(UncalledOnAPortTest, DataMessageGoesOutWithTheSessionHmacAndNextPacketNumber)
{
    std::memset(device->session.Key_HMAC, 0x5A, sizeof device->session.Key_HMAC);
    const std::vector<uint8_t> cipher(32, 0xC1);
    // sendDataMessage waits for an answer byte after sending, and this pre-sent ACK satisfies that
    // wait.
    pty.Send({0x06});  // the answer byte is waiting before the frame goes out
    testing::internal::CaptureStdout();
    EXPECT_EQ(device->sendDataMessage(0xFF8B05, 0xDFE105, cipher.data(), cipher.size()), 0);
    testing::internal::GetCapturedStdout();
    // A packet number was taken, advancing nextPon from 1 to 2.
    EXPECT_EQ(device->nextPon, 2u);
    const auto frame = pty.Receive(139);
    ASSERT_EQ(frame.size(), 139u);
    const auto hmac = kv::HmacSha256(device->session.Key_HMAC, 32, cipher.data(), cipher.size());
    ASSERT_TRUE(hmac);
    // The HMAC over the ciphertext, keyed with Key_HMAC, sits 34 bytes from the end of the
    // 139-byte frame, so two bytes follow it.
    EXPECT_EQ(ToHex(&frame[frame.size() - 34], 32), ToHex(hmac->data(), 32));
    EXPECT_NE(ToHex(frame).find("DF820803000001"), std::string::npos);
}

TEST_F(UncalledOnAPortTest, ReaderThreadCollectsFramesUntilTheDeviceGoes)
{
    pty.Send(Frame(kTerminal, 0xFF8E64, 7));  // accepted (result 0), so it is kept
    testing::internal::CaptureStdout();
    // startReaderThread returns 1 when the thread starts.
    EXPECT_EQ(device->startReaderThread(), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t collected = 0;
    while (collected == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The reader thread appends to packetList under queueLock, so polling takes the same lock.
        // The loop gives up after five seconds.
        std::lock_guard<std::mutex> guard(daemon.queueLock);
        collected = daemon.packetList.size();
    }
    EXPECT_EQ(collected, 1u);
    // The reader answered the accepted frame with an ACK.
    EXPECT_EQ(ToHex(pty.Receive(1)), "06");
    daemon.removeDevice(kTerminal);  // closes the port, stops and joins the reader
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(daemon.devices.empty());
}

TEST_F(UncalledOnAPortTest, PortQueries)
{
    pty.Send({1, 2, 3});
    // The result is the count of unread bytes, here the three just sent. A descriptor of -1 gives
    // -1.
    EXPECT_EQ(kv::serialBytesInQueue(device->port), 3);
    EXPECT_EQ(kv::serialBytesInQueue(-1), -1);
    const std::vector<uint8_t> bytes(300, 0x03);
    // The result is a success flag, 1, not the byte count. All 300 bytes still arrive.
    EXPECT_EQ(kv::serialWriteOverlapped(bytes.data(), bytes.size(), device->port), 1);
    EXPECT_EQ(pty.Receive(300).size(), 300u);
    EXPECT_EQ(kv::serialWriteOverlapped(bytes.data(), bytes.size(), -1), 0);
    EXPECT_EQ(kv::setSerialTimeouts(device->port, 5000), 0);
    const int notATerminal = ::open("/dev/null", O_RDWR);
    // /dev/null is not a terminal, so setting timeouts on it fails with -1.
    EXPECT_EQ(kv::setSerialTimeouts(notATerminal, 5000), -1);
    ::close(notATerminal);
}

TEST(FrameHelpers, XorCountIsEightBitsAndReplyTags)
{
    std::vector<uint8_t> message(2 + 300);
    for (std::size_t i = 2; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i);
    // The length is taken as 8 bits: 257 counts as 1, so the XOR covers only message[2]. Counting
    // begins at offset 2.
    EXPECT_EQ(kv::computeXor(message.data(), 257), message[2]) << "257 counts as 1";
    EXPECT_EQ(kv::computeXor(message.data(), 0), 0);
    // The request tag FF8B01 maps to the response tag FF8E01; only the middle byte changes.
    EXPECT_EQ(kv::requestTagToResponseTag(0xFF8B01), 0xFF8E01u);
}

TEST(DaemonUtilities, VersionDigestAndPortList)
{
    EXPECT_STREQ(kv::daemonVersionText(), "1.0.0.30");
    uint8_t digest[32];
    const uint8_t abc[] = {'a', 'b', 'c'};
    // This is the standard SHA-256 test vector for "abc". The function returns 1 on success.
    EXPECT_EQ(kv::computeSha256(abc, 3, digest), 1);
    EXPECT_EQ(ToHex(digest, 32), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");

    const auto ports = kv::getSerialPortList();
    char small[2][8];
    int count = -1;
    // There are two 8-byte slots: count is capped at the slot count, and found is 1 when any port
    // exists, else 0.
    const int found = kv::enumerateSerialPorts(&small[0][0], sizeof small[0], 2, count);
    EXPECT_EQ(count, static_cast<int>(std::min<std::size_t>(ports.size(), 2)));
    EXPECT_EQ(found, ports.empty() ? 0 : 1);
    for (int i = 0; i < count; ++i)
        EXPECT_LT(strnlen(small[i], sizeof small[i]), sizeof small[i]) << "terminated inside its slot";
    for (const auto& p : ports)
        EXPECT_EQ(p.rfind("/dev/", 0), 0u) << p;

    kvtest::FakeEnvironment env;
    // sleepMs sleeps through the environment, so the fake records 250 ms without waiting.
    kv::sleepMs(env, 250);
    EXPECT_EQ(env.sleptMs(), 250);
    EXPECT_EQ(kv::daemonStub1(), 0);
}

// Fixed results, and what each facility gives where there is no port or buffer.
constexpr kvtest::CallCase<int> kUncalledCases[] = {
    {"daemonStub1", [] { return kv::daemonStub1(); }, 0},
    {"daemonStub2", [] { kv::daemonStub2(); return 0; }, 0},
    {"KvIPC_Stub1", [] { return kv::KvIPC_Stub1(); }, 0},
    {"KvIPC_Stub2", [] { return kv::KvIPC_Stub2(); }, 0},
    {"daemonVersionText", [] { return std::strcmp(kv::daemonVersionText(), "1.0.0.30"); }, 0},
    {"serialBytesInQueueWithoutPort", [] { return kv::serialBytesInQueue(kv::kNoPort); }, -1},
    {"serialWriteOverlappedWithoutPort",
     [] {
         const uint8_t byte = 0;
         return kv::serialWriteOverlapped(&byte, 1, kv::kNoPort);
     },
     0},
    {"setSerialTimeoutsWithoutPort", [] { return kv::setSerialTimeouts(kv::kNoPort, 5000); }, -1},
    {"enumerateSerialPortsWithoutBuffer",
     [] {
         int count = -1;
         // The two results are folded into one int: a null buffer must return 0 and also set count
         // to 0.
         return kv::enumerateSerialPorts(nullptr, 256, 4, count) * 10 + count;
     },
     0},
    {"computeXorOfNoBytes",
     [] {
         const uint8_t message[2] = {0x01, 0x02};
         // A length of 0 XORs nothing and gives 0, whatever the bytes.
         return static_cast<int>(kv::computeXor(message, 0));
     },
     0},
    {"requestTagToResponseTag", [] { return static_cast<int>(kv::requestTagToResponseTag(0xFF8B31)); }, 0xFF8E31},
};

// Each row of kUncalledCases pairs a name, a call and the int the call must return.
class Uncalled : public kvtest::CallCases<int> {};
KV_CALL_CASES(Daemon, Uncalled, kUncalledCases);

}  // namespace
