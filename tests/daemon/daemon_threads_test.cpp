// Passes of the connection thread and the device thread, one at a time on
// clocks that stand still, against registers played by the test on ptys; and
// the threads themselves.
#include "daemon_threads.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <new>

#include "command_table.h"
#include "kv_daemon.h"
#include "lock_probe.h"
#include "message_router.h"
#include "pairing.h"
#include "register_on_pty.h"

using kvtest::Acked;
using kvtest::HandshakePeer;
using kvtest::Parsed;

namespace {

// kTerminal is the terminal number the played register answers with. kStranger is a number the
// daemon has no device for: a register replying with it is found but matched to nothing (see
// UnregisteredTerminalIsOpenedAndClosedEveryPass).
const std::string kTerminal = kvtest::kRegisterTerminal;
const std::string kStranger = "QZ0000000009";

// Counts the entries of /proc/self/fd (Linux only). The iterator's own descriptor is counted on
// every call, so tests can compare two counts to show that a pass gave back every port it opened.
std::size_t OpenDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// The kinds of the handshake requests the register received, in order.
std::vector<int> Kinds(const std::vector<std::vector<uint8_t>>& requests)
{
    // Each request is parsed into a throwaway record, and only its kind is kept. The parser's
    // return value is ignored, so kind keeps -1 if the parser leaves it unset.
    std::vector<int> kinds;
    for (const auto& message : requests) {
        kv::HandshakeRecord record;
        int kind = -1;
        kv::Gmp3_ParseMessage(message, record, kind);
        kinds.push_back(kind);
    }
    return kinds;
}

// Short names for the request kinds that the Kinds() sequences are compared against.
constexpr int kEcho = kv::kKindEchoRequest, kInit = kv::kKindInitRequest, kKey = kv::kKindKeyRequest,
              kClose = kv::kKindCloseRequest;

// Fixture for single passes. daemon, device, pty, reg, env, events, Peer() and StatusEvent() come
// from the base, and env's clocks move only when a test advances them.
class ThreadPassTest : public kvtest::RegisterOnPtyTest {
protected:
    static const HandshakePeer& Stranger()
    {
        // A function-local static, so the stranger peer is built once, on first use, and shared by
        // every test.
        static const HandshakePeer peer(kStranger);
        return peer;
    }

    // A session the register is taken to hold.
    void StoreSession(const kv::SessionKeys& session)
    {
        // The order matters. CreateKCV runs after session is set, so device->kcv is the key-check
        // value of this session, which tests then hand to Peer().EchoReply as what a register
        // holding it reports.
        device->session = session;
        daemon.saveSession(*device);
        daemon.CreateKCV(*device);
    }

    // The device PAIRED on the pty, its last exchange now.
    void BindPaired()
    {
        // Opens the pty into device->port, just as a real binding would. Setting lastActivity to
        // now means a keep-alive becomes due only once the test advances the clock past the echo
        // interval.
        ASSERT_EQ(kv::SerialCommunication(pty.path(), kv::kLineBaudRate, device->port), 0);
        device->portName = pty.path();
        device->status = kv::kDevicePaired;
        device->lastActivity = env->SteadyNow();
    }

    // Moves the manual clocks to the next whole second plus the fraction.
    void AdvanceToNextSecondPlus(kv::Milliseconds fraction)
    {
        // Example: now at 7.300 s with fraction 900 ms. The floor gives 7 s and next is 8 s, so
        // the clock advances 700 + 900 ms and lands on 8.900 s. Every case then starts at a known
        // position within a second, wherever the previous case left the clock.
        const auto now = env->SteadyNow().time_since_epoch();
        const auto next = std::chrono::floor<std::chrono::seconds>(now) + std::chrono::seconds(1);
        env->Advance(std::chrono::duration_cast<kv::Milliseconds>(next - now) + fraction);
    }
};

// The counter counts second boundaries crossed, not elapsed time over 1000. So 900→1000 ms counts
// 1 after only 100 ms, 0→999 counts 0, and a backwards span (500→400) counts 0.
TEST(WholeSeconds, CountsTicksOfASecondClock)
{
    using namespace std::chrono_literals;
    // t0 is a whole number of seconds, so each from/to offset is also a position within a second.
    const kv::SteadyTime t0{std::chrono::hours(2)};
    const struct {
        std::chrono::milliseconds from, to;
        int64_t seconds;
    } cases[] = {
        {0ms, 999ms, 0}, {0ms, 1000ms, 1}, {900ms, 1000ms, 1}, {0ms, 5999ms, 5},
        {0ms, 6000ms, 6}, {900ms, 6000ms, 6}, {900ms, 5999ms, 5}, {500ms, 400ms, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::WholeSecondsBetween(t0 + c.from, t0 + c.to), c.seconds) << c.from.count() << "->" << c.to.count();
}

// The cases show that an echo is sent only when the whole seconds since the last exchange exceed
// the interval. With interval 5, starting at .900, idle 5000 ms ends at .900 five seconds on (5
// boundaries, no echo), while idle 5100 ms crosses a sixth (echo).
TEST_F(ThreadPassTest, EchoScheduleInWholeSeconds)
{
    using namespace std::chrono_literals;
    BindPaired();
    const struct {
        int32_t interval;
        kv::Milliseconds lastAt, idle;  // last exchange at this fraction of a second, then idle this long
        bool echoed;
    } cases[] = {
        {5, 0ms, 5999ms, false}, {5, 0ms, 6000ms, true}, {5, 900ms, 5000ms, false},
        {5, 900ms, 5100ms, true}, {1, 0ms, 1999ms, false}, {1, 0ms, 2000ms, true},
        {1, 500ms, 1500ms, true}, {1, 500ms, 1499ms, false},
    };
    for (const auto& c : cases) {
        daemon.setEchoInterval(c.interval);
        // lastActivity is set after the clock is aligned, so the idle span starts exactly at the
        // case's fraction.
        AdvanceToNextSecondPlus(c.lastAt);
        device->lastActivity = env->SteadyNow();
        env->Advance(c.idle);
        // The answer is scripted only when an echo is expected. Otherwise the request count
        // staying at `before` proves no echo went out.
        if (c.echoed)
            reg.Answer(Acked(Peer().EchoReply(device->kcv)));
        const std::size_t before = reg.requests().size();
        const kv::SteadyTime now = env->SteadyNow();

        kv::DeviceHandlerPass(daemon);

        const std::string name = std::to_string(c.interval) + "s, +" + std::to_string(c.lastAt.count()) + "ms, idle " +
                                 std::to_string(c.idle.count()) + "ms";
        EXPECT_EQ(reg.requests().size(), before + (c.echoed ? 1 : 0)) << name;
        EXPECT_EQ(device->status, kv::kDevicePaired) << name;
        // An echo refreshes lastActivity to the pass's time or later. Without one, it must still
        // sit exactly idle ms back.
        if (c.echoed)
            EXPECT_GE(device->lastActivity, now) << name;
        else
            EXPECT_EQ(device->lastActivity, now - c.idle) << name;
    }
}

TEST_F(ThreadPassTest, KeepAliveAnswers)
{
    StoreSession(kvtest::FilledSession(0x42));
    // The session's KCV, taken after StoreSession, is what a register that still holds the session
    // reports.
    const std::array<uint8_t, 32> session = device->kcv;  // what a register that holds it reports
    // Makes sure the 0xAB sentinel differs from the session's first KCV byte, so the check after
    // the pass can tell a stored reply from an untouched echoResponse.
    ASSERT_NE(session[0], 0xAB);
    kv::EchoResponse stored{};
    stored.kcv[0] = 0xAB;  // not the session's: a BUSY register is not checked against it
    // A sentinel for storedKcv0 that means "the session's own first KCV byte". It cannot clash
    // with a real byte value.
    constexpr int kSession = -1;
    // own(pon) frames an unsolicited message from the register's own terminal with tag 0xFF8E0A.
    // reply is the echo reply framed without an ACK, so Join can place it after such frames.
    const auto own = [](uint32_t pon) { return kvtest::Frame(kTerminal, 0xFF8E0A, pon); };
    const std::vector<uint8_t> reply = kvtest::Frame(Peer().EchoReply(session));
    const struct {
        const char* name;
        std::vector<uint8_t> answer;
        bool scripted;
        bool paired;
        int storedKcv0;    // the first KCV byte of echoResponse afterwards (kSession: the session's)
        bool ownMessage;  // the register sent a message of its own (command type 8)
    } cases[] = {
        {"a reply", Acked(Peer().EchoReply(session)), true, true, kSession, false},
        // It restarted and lost the session: found again and paired anew.
        {"a reply with a foreign key-check value", Acked(Peer().EchoReply({})), true, false, 0xAB, false},
        {"a reply with another session's key-check value", Acked(Peer().EchoReply({0x11})), true, false, 0xAB, false},
        {"BUSY to the request", {kvtest::kBusy}, true, true, 0xAB, false},
        {"BUSY in place of the reply", {kvtest::kAck, kvtest::kBusy}, true, true, 0xAB, false},
        {"a reply with an error code", Acked(Peer().EchoReply({0x22}, 5)), true, false, 0x22, false},
        {"NACK", {kvtest::kNack}, true, false, 0xAB, false},
        {"ACK, then nothing", {kvtest::kAck}, true, false, 0xAB, false},
        {"silence", {}, false, false, 0xAB, false},
        {"an Init reply", Acked(Peer().InitReply()), true, false, 0xAB, false},
        // The register's own messages never cost the reply, nor the pairing.
        {"its own message, ACK and the reply in place of the ACK", kvtest::Join({own(101), {kvtest::kAck}, reply}),
         true, true, kSession, true},
        {"ACK, its own message and the reply", kvtest::Join({{kvtest::kAck}, own(102), reply}), true, true, kSession,
         true},
        {"ACK and its own message, no reply", kvtest::Join({{kvtest::kAck}, own(103)}), true, true, 0xAB, true},
    };
    // Each case binds the pty afresh, because failed cases release the port and the end of the
    // loop closes it too.
    for (const auto& c : cases) {
        BindPaired();
        device->handshake.echoResponse = stored;
        // Seven seconds from any fraction crosses at least 7 second boundaries. That exceeds the
        // interval of 5 seen elsewhere, so every case sends a keep-alive echo.
        env->Advance(std::chrono::seconds(7));
        if (c.scripted)
            reg.Answer(c.answer);
        // Cleared so that only this pass's events are compared.
        events.clear();
        const kv::SteadyTime before = env->SteadyNow();

        kv::DeviceHandlerPass(daemon);

        EXPECT_EQ(device->status, c.paired ? kv::kDevicePaired : kv::kDeviceDisconnected) << c.name;
        EXPECT_EQ(device->handshake.echoResponse.kcv[0], c.storedKcv0 == kSession ? session[0] : c.storedKcv0)
            << c.name;
        // Derived from the table: lastActivity is refreshed when the pass stored a new KCV or the
        // device stayed paired. "BUSY to the request" counts as an exchange (0xAB, paired), while
        // "NACK" does not (0xAB, unpaired).
        const bool replied = c.storedKcv0 != 0xAB || c.paired;
        EXPECT_EQ(device->lastActivity >= before, replied) << c.name;
        std::vector<uint32_t> expected;
        // Expected order: the register's own message event first, then the status event with value
        // 1, which comes only when the device drops out of PAIRED.
        if (c.ownMessage)
            expected.push_back(
                kv::DeviceEventWord(kTerminal, kv::kEventMessage, kv::ToUnderlying(kv::CommandType::OpenReceipt)));
        if (!c.paired)
            expected.push_back(StatusEvent(1));
        EXPECT_EQ(events.words(), expected) << c.name;
        // The port is given back exactly when the device is no longer paired.
        EXPECT_EQ(device->port == kv::kNoPort, !c.paired) << c.name;
        // Closed and marked kNoPort so the next case's BindPaired opens the line anew.
        kv::CloseSerialCommunication(device->port);
        device->port = kv::kNoPort;
    }
}

TEST_F(ThreadPassTest, CallbacksOfThePassesRunWithNoLockHeld)
{
    // The probe records every word the status callback receives, with a flag about the daemon's
    // locks at that moment. The test expects true for each.
    const kvtest::LockProbe probe(daemon, *device);

    // Identified and resumed: PAIRED on the connection thread.
    StoreSession(kvtest::FilledSession(0x42));
    // Two echo replies are scripted because InitializeDevice sends one echo from a temporary
    // device (packet order 0) and then one from the device itself (see
    // StoredSessionIsResumedWithoutInit).
    reg.Answer(Acked(Peer().EchoReply(device->kcv)));
    reg.Answer(Acked(Peer().EchoReply(device->kcv)));
    kv::InitializeDevice(daemon, pty.path());
    ASSERT_EQ(device->status, kv::kDevicePaired);

    // A message of the register's own during the keep-alive, then silence.
    env->Advance(std::chrono::seconds(7));
    reg.Answer(kvtest::Join({{kvtest::kAck}, kvtest::Frame(kTerminal, 0xFF8E0A, 77),
                             kvtest::Frame(Peer().EchoReply(device->kcv))}));
    kv::DeviceHandlerPass(daemon);
    env->Advance(std::chrono::seconds(7));
    kv::DeviceHandlerPass(daemon);

    const std::vector<std::pair<uint32_t, bool>> expected = {
        {StatusEvent(4), true},
        {kv::DeviceEventWord(kTerminal, kv::kEventMessage, kv::ToUnderlying(kv::CommandType::OpenReceipt)), true},
        {StatusEvent(1), true}};
    EXPECT_EQ(probe.seen(), expected);
}

TEST_F(ThreadPassTest, CallbackMayRemoveTheTerminalItHearsAbout)
{
    // The callback must be a captureless lambda to convert to the callback's function-pointer
    // type, so the daemon reaches it through a static.
    static kv::KvDaemon* target = nullptr;
    target = &daemon;
    // The status value sits in the low byte of the event word. The callback removes the very
    // device whose DISCONNECTED event is being delivered.
    kv::KvIPC_SetStatusCallback([](const char*, uint32_t word) {
        if ((word & 0xFF) == kv::kDeviceDisconnected)
            target->removeDevices({kTerminal});
        return 0;
    });
    BindPaired();
    env->Advance(std::chrono::seconds(7));
    kv::DeviceHandlerPass(daemon);  // silence: DISCONNECTED
    // Unset before the checks, so no later test's events reach this lambda.
    kv::KvIPC_SetStatusCallback(nullptr);
    EXPECT_TRUE(daemon.devices.empty());
    // device pointed into the removed entry. Nulling it keeps anything later from using it.
    device = nullptr;
}

TEST_F(ThreadPassTest, BusyRegisterStaysPaired)
{
    BindPaired();
    for (int round = 0; round < 5; ++round) {
        // Six seconds from the same fraction is 6 whole seconds, more than the interval, so each
        // round sends exactly one echo (5 requests in all).
        env->Advance(std::chrono::seconds(6));
        // BUSY keeps the device PAIRED each round and raises no status event.
        reg.Answer({kvtest::kBusy});
        kv::DeviceHandlerPass(daemon);
        EXPECT_EQ(device->status, kv::kDevicePaired) << round;
    }
    EXPECT_EQ(reg.requests().size(), 5u);
    EXPECT_TRUE(events.words().empty());
}

TEST_F(ThreadPassTest, StoredSessionIsResumedWithoutInit)
{
    // The stored session matches the KCV that both echo replies report, so the device resumes it.
    // No Init, key or Close request is sent.
    StoreSession(kvtest::FilledSession(0x42));
    reg.Answer(Acked(Peer().EchoReply(device->kcv)));
    reg.Answer(Acked(Peer().EchoReply(device->kcv)));

    kv::InitializeDevice(daemon, pty.path());

    EXPECT_EQ(device->status, kv::kDevicePaired);
    EXPECT_EQ(device->portName, pty.path());
    EXPECT_NE(device->port, kv::kNoPort);
    EXPECT_EQ(events.words(), std::vector<uint32_t>{StatusEvent(4)});
    const auto& requests = reg.requests();
    ASSERT_EQ(Kinds(requests), (std::vector<int>{kEcho, kEcho}));
    // The first echo comes from the temporary device used to identify the register, so its order
    // number starts at 0.
    EXPECT_EQ(Parsed<kv::EchoRequest>(requests[0]).head.packetOrderNumber, 0) << "the temporary device";
    EXPECT_EQ(Parsed<kv::EchoRequest>(requests[1]).head.packetOrderNumber, 1);
}

TEST_F(ThreadPassTest, NewRegisterIsIdentifiedAndPaired)
{
    StoreSession(kvtest::FilledSession(0x42));
    // The temporary device's echo identifies the terminal. The device's own echo then reports the
    // KCV of a different session (0x43, not the stored 0x42), so the daemon runs the full Init,
    // key and Close exchange.
    reg.Answer(Acked(Peer().EchoReply({})));
    reg.Answer(Acked(Peer().EchoReply(kvtest::ExpectedKcv(kvtest::FilledSession(0x43)))));
    reg.Answer(Acked(Peer().InitReply()));
    reg.Answer(Acked(Peer().KeyReply()));
    reg.Answer(Acked(Peer().CloseReply()));

    kv::InitializeDevice(daemon, pty.path());

    EXPECT_EQ(device->status, kv::kDevicePaired);
    EXPECT_EQ(Kinds(reg.requests()), (std::vector<int>{kEcho, kEcho, kInit, kKey, kClose}));
    EXPECT_EQ(events.words(), std::vector<uint32_t>{StatusEvent(4)});
    const auto key = Parsed<kv::KeyRequest>(reg.requests().at(3));
    // The session the daemon stored must equal the one the peer derives from the key request and
    // the host nonce.
    EXPECT_TRUE(kvtest::SameSession(device->session, Peer().SessionFor(key, kv::HostNonce().data())));
}

TEST_F(ThreadPassTest, FailedPairingDisconnectsQuietly)
{
    reg.Answer(Acked(Peer().EchoReply({})));
    reg.Answer(Acked(Peer().EchoReply({})));
    // The Init reply carries error code 3, so pairing fails after both echoes.
    reg.Answer(Acked(Peer().InitReply(3)));
    const std::size_t descriptors = OpenDescriptors();

    kv::InitializeDevice(daemon, pty.path());

    EXPECT_EQ(device->status, kv::kDeviceDisconnected);
    EXPECT_EQ(device->port, kv::kNoPort);
    EXPECT_TRUE(device->portName.empty());
    // A failed pairing raises no status event and keeps no descriptor, port or port name.
    EXPECT_TRUE(events.words().empty());
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(ThreadPassTest, SecondEchoUnansweredLeavesTheDeviceDisconnected)
{
    // Only the temporary device's echo is answered, so the device's own echo times out.
    reg.Answer(Acked(Peer().EchoReply({})));
    kv::InitializeDevice(daemon, pty.path());
    EXPECT_EQ(Kinds(reg.requests()), (std::vector<int>{kEcho, kEcho}));
    EXPECT_EQ(device->status, kv::kDeviceDisconnected);
    EXPECT_EQ(device->port, kv::kNoPort);
    EXPECT_TRUE(events.words().empty());
}

TEST_F(ThreadPassTest, UnregisteredTerminalIsOpenedAndClosedEveryPass)
{
    const std::size_t descriptors = OpenDescriptors();
    // portNames makes ConnectionHandlerPass scan only the pty.
    daemon.portNames = {pty.path()};
    for (int pass = 0; pass < 3; ++pass) {
        reg.Answer(Acked(Stranger().EchoReply({})));
        testing::internal::CaptureStderr();
        // Each pass opens the port, echoes once, finds no device for the stranger's number, traces
        // "device not found" and closes the port again.
        kv::ConnectionHandlerPass(daemon);
        const std::string traced = testing::internal::GetCapturedStderr();
        EXPECT_NE(traced.find("device not found"), std::string::npos) << pass;
        EXPECT_EQ(OpenDescriptors(), descriptors) << pass;
    }
    EXPECT_EQ(Kinds(reg.requests()), (std::vector<int>{kEcho, kEcho, kEcho}));
    EXPECT_EQ(device->status, kv::kDeviceDisconnected);
}

TEST_F(ThreadPassTest, PortsNeverLeakWhateverIsOnThem)
{
    // The pid in the directory name keeps concurrent runs of the test from sharing files.
    const std::string dir = testing::TempDir() + "kv_threads_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/plain") << "not a port";
    const std::size_t descriptors = OpenDescriptors();
    const struct {
        const char* name;
        std::string port;
        std::vector<uint8_t> answer;
    } cases[] = {
        {"a name with nothing behind it", dir + "/ttyUSB7", {}},
        {"a plain file", dir + "/plain", {}},
        {"a directory", dir, {}},
        {"not a terminal", "/dev/null", {}},
        {"a silent line", pty.path(), {}},
        {"bytes that mean nothing", pty.path(), {0x41, 0x42, 0x02, 0x00}},
        {"a reply that is no echo reply", pty.path(), Acked(Peer().InitReply())},
    };
    // Opening failures (no file, a plain file, a directory, a non-terminal) and protocol failures
    // on the pty must alike leave the descriptor count unchanged.
    for (const auto& c : cases) {
        if (!c.answer.empty())
            reg.Answer(c.answer);
        kv::InitializeDevice(daemon, c.port);
        EXPECT_EQ(OpenDescriptors(), descriptors) << c.name;
        EXPECT_EQ(device->status, kv::kDeviceDisconnected) << c.name;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ThreadPassTest, PortsInUseAndWithoutDevicesAreLeftAlone)
{
    // No device registered: nothing is opened.
    daemon.removeDevice(kTerminal);
    // With no device registered, the pty is not even opened, so the register sees no request.
    kv::InitializeDevice(daemon, pty.path());
    EXPECT_TRUE(reg.requests().empty());

    daemon.addDevice(kTerminal);
    // addDevice made a new entry, so device is pointed at it. The old pointer went with
    // removeDevice.
    device = daemon.devices.front().get();
    // A device already CONNECTED or PAIRED on this port name keeps the port from being scanned.
    for (int32_t status : {kv::kDeviceConnected, kv::kDevicePaired}) {
        device->status = status;
        device->portName = pty.path();
        kv::InitializeDevice(daemon, pty.path());
        EXPECT_TRUE(reg.requests().empty()) << status;
    }
    // Disconnected, its port name cleared: the port is scanned again.
    daemon.setStatus(*device, kv::kDeviceDisconnected);
    kv::InitializeDevice(daemon, pty.path());
    // A single request: the temporary device's echo, left unanswered.
    EXPECT_EQ(reg.requests().size(), 1u);
}

TEST_F(ThreadPassTest, RegisterOnASecondPortBindsOnce)
{
    StoreSession(kvtest::FilledSession(0x42));
    reg.Answer(Acked(Peer().EchoReply(device->kcv)));
    reg.Answer(Acked(Peer().EchoReply(device->kcv)));
    kv::InitializeDevice(daemon, pty.path());
    ASSERT_EQ(device->status, kv::kDevicePaired);
    const int bound = device->port;

    // The same register answers on another line.
    kvtest::PtyPair other;
    // A second pty pair with its own played register, sharing the manual clock.
    kvtest::ScriptedRegister secondLine(other, *env);
    secondLine.Answer(Acked(Peer().EchoReply(device->kcv)));
    const std::size_t descriptors = OpenDescriptors();
    // The temporary device identifies a terminal that is already PAIRED on the first pty. The
    // second line is not bound, and its descriptor is closed again.
    kv::InitializeDevice(daemon, other.path());
    EXPECT_EQ(secondLine.requests().size(), 1u) << "the temporary device's echo only";
    EXPECT_EQ(device->portName, pty.path());
    EXPECT_EQ(device->port, bound);
    EXPECT_EQ(device->status, kv::kDevicePaired);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(ThreadPassTest, WithoutConfiguredPortsTheDefaultNameIsTried)
{
    testing::internal::CaptureStderr();
    kv::ConnectionHandlerPass(daemon);
    const std::string traced = testing::internal::GetCapturedStderr();
    // With portNames empty, the pass traces the default name together with the baud rate 115200.
    EXPECT_NE(traced.find(":/dev/ttyUSB0: - :115200:"), std::string::npos);
}

// Memory that runs out in the middle of a pass (here at the first wait of an
// echo) ends that pass and no more: the pass returns, the device is left as a
// later pass can take it up (its port given back when it was not yet paired),
// and the next pass does what the failed one could not.
TEST_F(ThreadPassTest, APassThatRunsOutOfMemoryEndsAndTheNextGoesOn)
{
    StoreSession(kvtest::FilledSession(0x42));
    daemon.portNames = {pty.path()};
    // 0 is none of the status values used here, so resetting failWhile to 0 makes the failure
    // happen only once.
    int32_t failWhile = kv::kDeviceConnected;  // the status at whose first wait memory runs out
    // Wraps the base's sleep hook (captured as serve). The first sleep taken while the device has
    // status failWhile throws bad_alloc instead of serving the register.
    env->onSleep = [&, serve = env->onSleep] {
        if (device->status == failWhile) {
            failWhile = 0;
            throw std::bad_alloc();
        }
        serve();
    };
    const std::size_t descriptors = OpenDescriptors();

    // The connection pass: the register identified, its port bound, its echo under way.
    reg.Answer(Acked(Peer().EchoReply(device->kcv)));
    // The throw comes during the bound device's echo while it is CONNECTED. The pass absorbs it,
    // sets DISCONNECTED and closes the port.
    EXPECT_NO_THROW(kv::ConnectionHandlerPass(daemon));
    EXPECT_EQ(failWhile, 0);
    EXPECT_EQ(device->status, kv::kDeviceDisconnected);
    EXPECT_EQ(device->port, kv::kNoPort);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    reg.requests();  // the echo left without an answer
    // Two replies again, for the temporary device's echo and then the device's.
    reg.Answer(Acked(Peer().EchoReply(device->kcv)));
    reg.Answer(Acked(Peer().EchoReply(device->kcv)));
    kv::ConnectionHandlerPass(daemon);
    ASSERT_EQ(device->status, kv::kDevicePaired);

    // The device pass: the keep-alive echo under way.
    failWhile = kv::kDevicePaired;
    env->Advance(std::chrono::seconds(6));
    EXPECT_NO_THROW(kv::DeviceHandlerPass(daemon));
    EXPECT_EQ(failWhile, 0);
    EXPECT_EQ(device->status, kv::kDevicePaired);
    reg.requests();
    reg.Answer(Acked(Peer().EchoReply(device->kcv)));
    kv::DeviceHandlerPass(daemon);
    EXPECT_EQ(device->status, kv::kDevicePaired);
    EXPECT_EQ(device->lastActivity, env->SteadyNow()) << "echoed by the next pass";
    // Only the PAIRED event was raised; neither failed pass emitted a status event.
    EXPECT_EQ(events.words(), std::vector<uint32_t>{StatusEvent(4)});
}

TEST(DaemonThreads, StartOnceAndStopWithTheirDaemon)
{
    // Real clocks, with a 1 ms pause between passes so the threads spin quickly. The port does not
    // exist, so the connection thread finds nothing to bind.
    kv::DaemonTimings timings = kvtest::FastTimings();
    timings.passPause = kv::Milliseconds{1};
    auto env = std::make_shared<kvtest::LiveEnvironment>(timings);
    {
        kv::KvDaemon daemon(env);
        daemon.portNames = {"/nonexistent/port"};
        daemon.addDevice(kTerminal);
        daemon.createThreads();
        // Slot 0 holds the connection thread and slot 3 the device thread.
        const std::thread::id connection = daemon.threads[0], device = daemon.threads[3];
        EXPECT_NE(connection, std::thread::id{});
        EXPECT_NE(device, std::thread::id{});
        EXPECT_NE(connection, device);
        // A second call starts no new threads: both ids stay the same, and the other slots checked
        // stay empty.
        daemon.createThreads();
        EXPECT_EQ(daemon.threads[0], connection);
        EXPECT_EQ(daemon.threads[3], device);
        for (std::size_t i : {1u, 2u, 4u, 9u})
            EXPECT_EQ(daemon.threads[i], std::thread::id{}) << i;
    }  // stopped and joined here
}

}  // namespace
