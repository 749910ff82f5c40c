// The pairing steps against a register played by the test on a pty: what each
// request carries, what each reply does to the device, and every failure row.
#include "pairing.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "datetime.h"
#include "kv_daemon.h"
#include "register_on_pty.h"

using kvtest::Acked;
using kvtest::HandshakePeer;
using kvtest::Join;
using kvtest::Parsed;

namespace {

// The terminal number the register on the pty answers as.
const std::string kTerminal = kvtest::kRegisterTerminal;

// Reads all N bytes of a fixed field, NUL padding included, so comparisons check the padding too.
template <std::size_t N>
std::string Text(const uint8_t (&field)[N])
{
    return std::string(reinterpret_cast<const char*>(field), N);
}

template <std::size_t N>
bool AllZero(const uint8_t (&field)[N])
{
    return std::all_of(field, field + N, [](uint8_t b) { return b == 0; });
}

// One registered terminal on a pty; the test plays the register from the
// daemon's waits. The clocks stand still but for the daemon's own waits.
class PairingTest : public kvtest::RegisterOnPtyTest {
protected:
    // SetUp opens the pty at the line baud rate into device->port and marks the device CONNECTED;
    // a skipped or failed base setup stops it early.
    void SetUp() override
    {
        RegisterOnPtyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(kv::SerialCommunication(pty.path(), kv::kLineBaudRate, device->port), 0);
        device->portName = pty.path();
        daemon.setStatus(*device, kv::kDeviceConnected);
    }

    // Runs Init and key with good replies, so Close has what it needs.
    void AgreeKeys()
    {
        // Answers are queued before the calls, because the daemon reads them during its own waits.
        reg.Answer(Acked(Peer().InitReply()));
        reg.Answer(Acked(Peer().KeyReply()));
        ASSERT_EQ(kv::KV_EX_Init(*device), 0);
        ASSERT_EQ(kv::KV_EX_KeyReq(*device), 0);
    }

    kv::SessionKeys AgreedSession()
    {
        // Rebuilds the register's session from the second recorded request, the key request, and
        // the host nonce.
        return Peer().SessionFor(Parsed<kv::KeyRequest>(reg.requests().at(1)), kv::HostNonce().data());
    }

    // The one registered device holds slot 0.
    kv::SessionKeys SavedSession() const { return daemon.sessionTable[0]; }
};

TEST_F(PairingTest, NewRegisterPairsAndBothSidesHoldTheSession)
{
    daemon.clientName = "KvExternal";
    daemon.apiVersion = "1.0.0.28";
    reg.Answer(Acked(Peer().InitReply()));
    reg.Answer(Acked(Peer().KeyReply()));
    reg.Answer(Acked(Peer().CloseReply(0, 7)));
    // Clearing drops events from SetUp's move to CONNECTED, so only pairing's events are counted.
    events.clear();

    // Runs Init, key and Close in order, taking packet order numbers 1, 2 and 3, and ends PAIRED
    // with one status event of value 4.
    kv::pairAndSetStatus(*device);

    EXPECT_EQ(device->status, kv::kDevicePaired);
    EXPECT_EQ(events.words(), std::vector<uint32_t>{StatusEvent(4)});
    const auto& requests = reg.requests();
    ASSERT_EQ(requests.size(), 3u);

    const auto init = Parsed<kv::InitRequest>(requests[0]);
    EXPECT_EQ(std::string(init.head.terminal, 12), kTerminal);
    EXPECT_EQ(init.head.packetOrderNumber, 1);
    // Date and time in the head come from the fixed start instant.
    EXPECT_EQ(init.head.date, kv::DateToYymmdd(start, 0));
    EXPECT_EQ(init.head.time, kv::TimeToHhmmss(start, 1)) << "HHMMSS";
    // Text fields are NUL-padded to their size: brand 20, client name 20, version 32.
    EXPECT_EQ(Text(init.brand), std::string("LURA") + std::string(16, '\0'));
    EXPECT_EQ(Text(init.clientName), std::string("KvExternal") + std::string(10, '\0'));
    EXPECT_EQ(Text(init.versionText), std::string("1.0.0.28") + std::string(24, '\0'));
    EXPECT_TRUE(AllZero(init.hostField3));
    EXPECT_TRUE(AllZero(init.initField));
    // The host nonce is sixteen printable bytes from 0x21 to 0x7E and equals HostNonce().
    EXPECT_TRUE(std::equal(init.hostNonce, init.hostNonce + 16, kv::HostNonce().begin()));
    EXPECT_TRUE(std::all_of(init.hostNonce, init.hostNonce + 16, [](uint8_t c) { return c >= 0x21 && c < 0x7F; }));

    const auto key = Parsed<kv::KeyRequest>(requests[1]);
    EXPECT_EQ(key.head.packetOrderNumber, 2);
    EXPECT_EQ(std::memcmp(key.brand, init.brand, 56), 0) << "DFC107-DFC109 of the Init request";
    // The three device fields add 20 + 20 + 16 bytes, growing the 56-byte identity block to the
    // 112 bytes the Close request repeats.
    EXPECT_EQ(Text(key.deviceField1), std::string(20, '1'));
    EXPECT_EQ(Text(key.deviceField2), std::string(20, '2'));
    EXPECT_EQ(Text(key.deviceField3), std::string(16, '3'));
    EXPECT_EQ(key.oneByte, 1);

    const auto close = Parsed<kv::CloseRequest>(requests[2]);
    EXPECT_EQ(close.head.packetOrderNumber, 3);
    EXPECT_EQ(std::memcmp(close.brand, key.brand, 112), 0) << "the six identity fields as in the key request";
    EXPECT_EQ(close.oneByte, 1);

    // The register derives the same session from the key request.
    const kv::SessionKeys agreed = Peer().SessionFor(key, init.hostNonce);
    EXPECT_TRUE(kvtest::SameSession(device->session, agreed));
    EXPECT_TRUE(kvtest::SameSession(SavedSession(), agreed));
    const auto kcv = kvtest::ExpectedKcv(agreed);
    // The Close request and the device both carry the KCV of the newly agreed session.
    EXPECT_TRUE(std::equal(close.kcv, close.kcv + 32, kcv.begin())) << "the Close request carries the new KCV";
    EXPECT_EQ(device->kcv, kcv);
    EXPECT_EQ(device->closeValue, 7);
    // The fake clocks stand still, so closeTime and lastActivity match them exactly.
    EXPECT_EQ(device->closeTime, env->Now());
    EXPECT_EQ(device->lastActivity, env->SteadyNow());
    EXPECT_FALSE(device->dh) << "the key pair serves one pairing";
    // Three requests used 1, 2 and 3, so 4 is next.
    EXPECT_EQ(device->nextPon, 4u);
}

TEST_F(PairingTest, EveryPairingMakesANewKeyPair)
{
    AgreeKeys();
    const auto first = Parsed<kv::KeyRequest>(reg.requests().at(1));
    reg.Answer(Acked(Peer().KeyReply()));
    // A second key request makes a fresh key pair, so its public value differs from the first.
    ASSERT_EQ(kv::KV_EX_KeyReq(*device), 0);
    const auto second = Parsed<kv::KeyRequest>(reg.requests().at(2));
    EXPECT_NE(std::memcmp(first.hostPublic, second.hostPublic, 256), 0);
    uint8_t own[256];
    // The device's current pair writes its public value into 256 bytes, and these must equal the
    // last key request's.
    ASSERT_TRUE(kv::WriteDhPublicValue(device->dh, own));
    EXPECT_EQ(std::memcmp(own, second.hostPublic, 256), 0) << "256 big-endian bytes, left-padded";
}

TEST_F(PairingTest, ClientTextsAreCutToTheirFields)
{
    // Over-long texts are cut to 20 and 32 bytes with no terminator, empty texts give all NULs,
    // and exact-length texts fill the field.
    const struct {
        std::string clientName, apiVersion, sentName, sentVersion;
    } cases[] = {
        {std::string(26, 'n'), std::string(40, 'v'), std::string(20, 'n'), std::string(32, 'v')},
        {"", "", std::string(20, '\0'), std::string(32, '\0')},
        {std::string(20, 'n'), std::string(32, 'v'), std::string(20, 'n'), std::string(32, 'v')},
    };
    for (const auto& c : cases) {
        daemon.clientName = c.clientName;
        daemon.apiVersion = c.apiVersion;
        reg.Answer(Acked(Peer().InitReply()));
        EXPECT_EQ(kv::KV_EX_Init(*device), 0);
        const auto init = Parsed<kv::InitRequest>(reg.requests().back());
        EXPECT_EQ(Text(init.clientName), c.sentName) << c.clientName.size();
        EXPECT_EQ(Text(init.versionText), c.sentVersion) << c.apiVersion.size();
    }
}

TEST_F(PairingTest, InitFailures)
{
    // Every row makes Init return 1. The "KV_EX_Init d_NO" trace appears only where a handshake
    // reply came, even one of the wrong kind.
    const struct {
        const char* name;
        std::vector<uint8_t> answer;
        bool scripted;
        bool replied;  // a handshake reply came
    } cases[] = {
        {"silence", {}, false, false},
        {"NACK", {kvtest::kNack}, true, false},
        {"BUSY", {kvtest::kBusy}, true, false},
        {"ACK, then no reply", {kvtest::kAck}, true, false},
        {"an error code", Acked(Peer().InitReply(4)), true, true},
        {"a key reply", Acked(Peer().KeyReply()), true, true},
        {"a message of its own alone", Acked(kvtest::Message(kTerminal, 0xFF8E0A, 9)), true, false},
    };
    for (const auto& c : cases) {
        if (c.scripted)
            reg.Answer(c.answer);
        testing::internal::CaptureStderr();
        EXPECT_EQ(kv::KV_EX_Init(*device), 1) << c.name;
        const std::string traced = testing::internal::GetCapturedStderr();
        EXPECT_EQ(traced.find("KV_EX_Init d_NO") != std::string::npos, c.replied) << c.name;
    }
    // The error row stored its reply, and the key reply that came after it did not overwrite
    // initResponse.
    EXPECT_EQ(device->handshake.initResponse.errorCode, 4) << "a reply of the right kind is kept";

    // The reply counts wherever it came next to a message of the register's own.
    reg.Answer(Join({kvtest::Frame(kTerminal, 0xFF8E0A, 10), {kvtest::kAck}, kvtest::Frame(Peer().InitReply())}));
    EXPECT_EQ(kv::KV_EX_Init(*device), 0);
}

TEST_F(PairingTest, CertificateCheck)
{
    namespace ta = kv::test_authority;
    // All certificates are valid from an hour before now to an hour after, except the expired one.
    // Each other bad case differs from the valid one only in issuer or terminal.
    const time_t now = env->Now();
    const auto valid = Peer().certificatePem();
    EVP_PKEY* key = HandshakePeer::DeviceKey();
    const auto foreign = ta::IssueForeignDeviceCertificate({kTerminal, now - 3600, now + 3600, key}).certificatePem;
    const auto other = ta::IssueDeviceCertificate({"QR0000000002", now - 3600, now + 3600, key}).certificatePem;
    const auto expired = ta::IssueDeviceCertificate({kTerminal, now - 7200, now - 3600, key}).certificatePem;
    const struct {
        const char* name;
        std::string pem;
        int result;
    } cases[] = {
        {"valid", valid, 0},
        {"another authority", foreign, 1},
        {"another terminal", other, 1},
        {"expired", expired, 1},
        {"none", "", 1},
    };
    for (const auto& c : cases) {
        // Zeroing before each copy keeps a shorter PEM from inheriting the tail of the previous
        // one; the empty case leaves the field all zero.
        std::memset(device->handshake.initResponse.certificate, 0, sizeof device->handshake.initResponse.certificate);
        std::memcpy(device->handshake.initResponse.certificate, c.pem.data(), c.pem.size());
        EXPECT_EQ(kv::CheckCertificate(*device), c.result) << c.name;
    }
}

TEST_F(PairingTest, ForeignCertificateStopsBeforeTheKeyRequest)
{
    // A certificate from another authority ends pairing after Init, so the queued key reply is
    // never asked for. The device ends DISCONNECTED with its port closed.
    const HandshakePeer foreign(kTerminal, HandshakePeer::Certificate::Foreign);
    reg.Answer(Acked(foreign.InitReply()));
    reg.Answer(Acked(Peer().KeyReply()));
    events.clear();
    kv::pairAndSetStatus(*device);
    EXPECT_EQ(reg.requests().size(), 1u) << "no key request";
    EXPECT_EQ(device->status, kv::kDeviceDisconnected);
    EXPECT_EQ(device->port, kv::kNoPort);
    EXPECT_TRUE(device->portName.empty());
    EXPECT_TRUE(events.words().empty()) << "it was never PAIRED";
}

TEST_F(PairingTest, KeyStepFailuresLeaveTheSessionUntouched)
{
    const struct {
        const char* name;
        std::vector<uint8_t> answer;
        bool mismatchTraced;
    } cases[] = {
        {"a signature that does not match", Acked(Peer().KeyReply(0, true)), true},
        {"an error code", Acked(Peer().KeyReply(3)), false},
        {"a Close reply", Acked(Peer().CloseReply()), false},
        {"BUSY", {kvtest::kBusy}, false},
    };
    const kv::SessionKeys earlier = kvtest::FilledSession(0x5A);
    for (const auto& c : cases) {
        // Each row first restores and saves the earlier session, so any change by the failed step
        // would show.
        device->session = earlier;
        daemon.saveSession(*device);
        reg.Answer(Acked(Peer().InitReply()));
        reg.Answer(c.answer);
        // Each row adds exactly two requests, Init and key, so no Close follows a failed key step.
        const std::size_t before = reg.requests().size();
        testing::internal::CaptureStderr();
        EXPECT_EQ(kv::pairDevice(*device), 1) << c.name;
        const std::string traced = testing::internal::GetCapturedStderr();
        // Only the signature row traces the "CyrptogramA not match with Decrypted" line.
        EXPECT_EQ(traced.find("CyrptogramA not match with Decrypted") != std::string::npos, c.mismatchTraced) << c.name;
        EXPECT_EQ(reg.requests().size(), before + 2) << c.name << ": no Close request";
        EXPECT_TRUE(kvtest::SameSession(device->session, earlier)) << c.name;
        EXPECT_TRUE(kvtest::SameSession(SavedSession(), earlier)) << c.name;
        EXPECT_FALSE(device->dh) << c.name;
    }
}

TEST_F(PairingTest, FailedCloseLeavesASessionNothingMatches)
{
    const struct {
        const char* name;
        std::vector<uint8_t> answer;
        bool scripted;
    } cases[] = {
        {"an error code", Acked(Peer().CloseReply(2)), true},
        {"a key reply", Acked(Peer().KeyReply()), true},
        {"silence", {}, false},
    };
    for (const auto& c : cases) {
        // Each row runs Init and key again before its Close.
        AgreeKeys();
        const kv::SessionKeys agreed = AgreedSession();
        const auto kcvBefore = device->kcv;
        if (c.scripted)
            reg.Answer(c.answer);
        EXPECT_EQ(kv::KV_EX_Close(*device), 1) << c.name;

        // A failed Close swaps the session for random bytes. In Key_ENC only the first sixteen
        // bytes are filled and the rest stay zero. That session is saved to the slot, while the
        // KCV keeps its earlier value.
        EXPECT_FALSE(kvtest::SameSession(device->session, agreed)) << c.name;
        EXPECT_FALSE(kvtest::SameSession(device->session, kv::SessionKeys{})) << c.name << ": random, not zero";
        EXPECT_TRUE(std::all_of(device->session.Key_ENC + 16, device->session.Key_ENC + 32,
                                [](uint8_t b) { return b == 0; }))
            << c.name << ": sixteen bytes of each field";
        EXPECT_TRUE(kvtest::SameSession(SavedSession(), device->session)) << c.name << ": saved";
        EXPECT_EQ(device->kcv, kcvBefore) << c.name;

        // The register may hold the agreed session; its echo must not resume it.
        std::memcpy(device->handshake.echoResponse.kcv, kvtest::ExpectedKcv(agreed).data(), 32);
        // The echo carries the agreed session's KCV, but the device no longer holds that session,
        // so it stays CONNECTED.
        kv::CheckDeviceKCV(*device);
        EXPECT_EQ(device->status, kv::kDeviceConnected) << c.name;
    }
}

TEST_F(PairingTest, InvalidSessionsDifferEachTime)
{
    std::vector<kv::SessionKeys> sessions;
    for (int i = 0; i < 2; ++i) {
        AgreeKeys();
        reg.Answer(Acked(Peer().CloseReply(1)));
        // Close error code 1 fails both rounds, and each round leaves a different random session.
        ASSERT_EQ(kv::KV_EX_Close(*device), 1);
        sessions.push_back(device->session);
    }
    EXPECT_FALSE(kvtest::SameSession(sessions[0], sessions[1]));
}

TEST_F(PairingTest, ResumeNeedsTheStoredKeyCheckValue)
{
    // A session whose own key-check value has a zero among its first three bytes.
    kv::SessionKeys zeroLed = kvtest::FilledSession(0);
    // Writes i's bytes over the start of Key_ENC for i = 1, 2 and so on, until the KCV has a zero
    // among its first three bytes.
    for (int i = 1;; ++i) {
        std::memcpy(zeroLed.Key_ENC, &i, sizeof i);
        const auto kcv = kvtest::ExpectedKcv(zeroLed);
        if (kcv[0] == 0 || kcv[1] == 0 || kcv[2] == 0)
            break;
    }
    const kv::SessionKeys stored = kvtest::FilledSession(0x42);
    // The stored session's KCV must have no zero in its first three bytes, or the first row could
    // not show a resume.
    ASSERT_TRUE(kvtest::ExpectedKcv(stored)[0] && kvtest::ExpectedKcv(stored)[1] && kvtest::ExpectedKcv(stored)[2]);
    const struct {
        const char* name;
        kv::SessionKeys session;
        std::array<uint8_t, 32> echoed;
        bool resumed;
    } cases[] = {
        {"the stored value", stored, kvtest::ExpectedKcv(stored), true},
        {"another value", stored, kvtest::ExpectedKcv(kvtest::FilledSession(0x22)), false},
        {"a session never agreed", kv::SessionKeys{}, {}, false},
        {"a value led by a zero byte", zeroLed, kvtest::ExpectedKcv(zeroLed), false},
    };
    // Each row starts CONNECTED. Only the stored session echoing its own KCV resumes to PAIRED and
    // raises status event 4. A foreign KCV, a session of zeros and a KCV with a leading zero byte
    // all stay CONNECTED.
    for (const auto& c : cases) {
        daemon.setStatus(*device, kv::kDeviceConnected);
        events.clear();
        device->session = c.session;
        std::memcpy(device->handshake.echoResponse.kcv, c.echoed.data(), 32);
        kv::CheckDeviceKCV(*device);
        EXPECT_EQ(device->status, c.resumed ? kv::kDevicePaired : kv::kDeviceConnected) << c.name;
        EXPECT_EQ(events.words(), c.resumed ? std::vector<uint32_t>{StatusEvent(4)} : std::vector<uint32_t>{})
            << c.name;
        const bool agreed = !kvtest::SameSession(c.session, kv::SessionKeys{});
        const std::array<uint8_t, 32> ownKcv = agreed ? kvtest::ExpectedKcv(c.session) : std::array<uint8_t, 32>{};
        // CheckDeviceKCV recomputes the device KCV from its session, but an all-zero session
        // leaves the KCV all zero.
        EXPECT_EQ(device->kcv, ownKcv) << c.name;
    }
}

TEST_F(PairingTest, EchoOfTheTemporaryDeviceCarriesNoNumberAndCountsNothing)
{
    // A device built straight from the daemon has no serial; it borrows the registered device's
    // port, and that port is cleared at the end so the borrowed descriptor is not closed when the
    // probe goes.
    kv::KvDevice probe(daemon);
    probe.port = device->port;
    reg.Answer(Acked(Peer().EchoReply(kvtest::ExpectedKcv(kvtest::FilledSession(1)), 0)));

    const auto echo = kv::SayHelloToDevice(probe);
    ASSERT_TRUE(echo);
    EXPECT_EQ(std::string(echo->head.terminal, 12), kTerminal);
    EXPECT_EQ(echo->errorCode, 0);
    const auto request = Parsed<kv::EchoRequest>(reg.requests().at(0));
    // The temporary device sends twelve NULs and order number 0, and neither device's counter
    // moves.
    EXPECT_EQ(std::string(request.head.terminal, 12), std::string(12, '\0'));
    EXPECT_EQ(request.head.packetOrderNumber, 0);
    EXPECT_EQ(request.head.date, kv::DateToYymmdd(start, 0));
    // The echo head uses time format 0, where Init used format 1.
    EXPECT_EQ(request.head.time, kv::TimeToHhmmss(start, 0)) << "HHMM";
    EXPECT_TRUE(AllZero(request.versionText));
    EXPECT_TRUE(AllZero(request.echoField));
    EXPECT_EQ(probe.nextPon, 1u);
    EXPECT_EQ(device->nextPon, 1u);

    // A registered device counts and sends its own key-check value.
    device->session = kvtest::FilledSession(0x33);
    // CreateKCV derives the device's KCV from its session, and the echo request then carries it.
    daemon.CreateKCV(*device);
    reg.Answer(Acked(Peer().EchoReply({}, 0)));
    ASSERT_TRUE(kv::SayHelloToDevice(*device));
    const auto own = Parsed<kv::EchoRequest>(reg.requests().at(1));
    EXPECT_EQ(std::string(own.head.terminal, 12), kTerminal);
    EXPECT_EQ(own.head.packetOrderNumber, 1);
    EXPECT_TRUE(std::equal(own.kcv, own.kcv + 32, device->kcv.begin()));
    EXPECT_EQ(device->nextPon, 2u);
    probe.port = kv::kNoPort;
}

TEST_F(PairingTest, EchoAnswers)
{
    kv::EchoResponse stored{};
    std::memcpy(stored.head.terminal, kTerminal.data(), 12);
    // 0xAB marks the stored reply; a fresh reply from the register here carries a zero KCV byte,
    // so the two can be told apart.
    stored.kcv[0] = 0xAB;
    const struct {
        const char* name;
        std::vector<uint8_t> answer;
        bool scripted;
        bool replied;
        int errorCode;
    } cases[] = {
        {"a reply", Acked(Peer().EchoReply({}, 0)), true, true, 0},
        {"a reply with an error code", Acked(Peer().EchoReply({}, 9)), true, true, 9},
        {"BUSY: the stored reply stands in", {kvtest::kBusy}, true, true, 0},
        {"NACK", {kvtest::kNack}, true, false, 0},
        {"silence", {}, false, false, 0},
        {"ACK, then nothing", {kvtest::kAck}, true, false, 0},
        {"ACK, then BUSY", {kvtest::kAck, kvtest::kBusy}, true, false, 0},
        {"an Init reply", Acked(Peer().InitReply()), true, false, 0},
        {"a command answer", Acked(kvtest::Message(kTerminal, 0xFF8E01, 5)), true, false, 0},
        // Messages the register sends on its own never cost the reply.
        {"its own message, ACK and the reply in place of the ACK",
         Join({kvtest::Frame(kTerminal, 0xFF8E0A, 6), {kvtest::kAck}, kvtest::Frame(Peer().EchoReply({}, 3))}), true,
         true, 3},
        {"ACK, its own message and the reply in one read",
         Join({{kvtest::kAck}, kvtest::Frame(kTerminal, 0xFF8E0A, 7), kvtest::Frame(Peer().EchoReply({}, 0))}), true,
         true, 0},
        {"ACK and its own message alone", Join({{kvtest::kAck}, kvtest::Frame(kTerminal, 0xFF8E0A, 8)}), true, false,
         0},
    };
    // Each row restores the stored reply, since a BUSY answer hands it back in place of a fresh
    // one.
    for (const auto& c : cases) {
        device->handshake.echoResponse = stored;
        if (c.scripted)
            reg.Answer(c.answer);
        const auto echo = kv::SayHelloToDevice(*device);
        ASSERT_EQ(echo.has_value(), c.replied) << c.name;
        if (!echo)
            continue;
        EXPECT_EQ(echo->errorCode, c.errorCode) << c.name;
        // Only a one-byte answer that still counts as a reply, that is BUSY, returns the stored
        // echo with 0xAB.
        EXPECT_EQ(echo->kcv[0], c.answer.size() == 1 ? 0xAB : 0) << c.name;
    }
}

}  // namespace
