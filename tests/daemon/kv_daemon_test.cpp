// The daemon object: registration, removal, sessions by slot, status events, packet order numbers.
#include "kv_daemon.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <unistd.h>

#include "checksum.h"
#include "event_recorder.h"
#include "fake_environment.h"
#include "handshake_peer.h"
#include "hex.h"

namespace {

const std::string T1 = "QR0000000001";
const std::string T2 = "QR0000000002";
const std::string T3 = "QZ0000000003";

class DaemonTest : public ::testing::Test {
protected:
    std::shared_ptr<kvtest::FakeEnvironment> env = std::make_shared<kvtest::FakeEnvironment>();
    kv::KvDaemon daemon{env};

    std::vector<std::string> Serials()
    {
        std::vector<std::string> out;
        for (const auto& d : daemon.devices)
            out.push_back(d->serial);
        return out;
    }
};

TEST_F(DaemonTest, StartsEmptyWithItsInitialValues)
{
    EXPECT_TRUE(daemon.devices.empty());
    EXPECT_TRUE(daemon.portNames.empty());
    EXPECT_TRUE(daemon.clientName.empty());
    EXPECT_TRUE(daemon.apiVersion.empty());
    EXPECT_EQ(daemon.getEchoInterval(), 5);
    EXPECT_EQ(daemon.ipcMode, 2);
    EXPECT_EQ(daemon.threads.size(), 10u);
    daemon.setEchoInterval(1);
    EXPECT_EQ(daemon.getEchoInterval(), 1);
}

TEST_F(DaemonTest, RegistrationRefusesDuplicatesAndASixtyFifthTerminal)
{
    // The repeated T1 within one call is dropped, and first-seen order is kept, so the list reads
    // T1, T2.
    daemon.addDevices({T1, T2, T1});
    EXPECT_EQ(Serials(), (std::vector<std::string>{T1, T2}));
    const kv::KvDevice& d = *daemon.devices.front();
    // A fresh device starts disconnected, with no port, packet order number 1, handshakeFlag 1 and
    // expectedTag 0.
    EXPECT_EQ(d.status, kv::kDeviceDisconnected);
    EXPECT_EQ(d.port, kv::kNoPort);
    EXPECT_EQ(d.nextPon, 1u);
    EXPECT_EQ(d.handshakeFlag, 1);
    EXPECT_EQ(d.expectedTag, 0u);

    // Removing a serial that was never listed changes nothing.
    daemon.removeDevice("QR0000000009");
    EXPECT_EQ(Serials().size(), 2u);

    // i from 3 to 64 builds 62 serials such as "QR0000000013" through "QR0000000074", each two
    // letters, eight zeros and two digits, so with T1 and T2 the list holds exactly 64.
    for (int i = 3; i <= 64; ++i)
        daemon.addDevice("QR" + std::string(8, '0') + std::to_string(10 + i));
    ASSERT_EQ(daemon.devices.size(), 64u);
    // The sixty-fifth serial is refused with ListFull and is not stored anywhere.
    EXPECT_EQ(daemon.addDevice("QR9999999999"), kv::KvDaemon::AddResult::ListFull);
    EXPECT_EQ(daemon.devices.size(), 64u);
    EXPECT_EQ(daemon.findDevice("QR9999999999"), nullptr);
    // Even on a full list an already listed serial reports AlreadyListed rather than ListFull.
    EXPECT_EQ(daemon.addDevice(T1), kv::KvDaemon::AddResult::AlreadyListed);
    // A batch fails if any serial in it cannot be added; a batch of serials that are only already
    // listed still succeeds, so AlreadyListed does not count as failure.
    EXPECT_FALSE(daemon.addDevices({T1, "QR9999999999"}));
    EXPECT_TRUE(daemon.addDevices({T1, T2}));
}

TEST_F(DaemonTest, OnlyTerminalNumbersAreRegistered)
{
    // Twelve characters is the only accepted length; space, dash and dot pass, while control
    // bytes, both quote marks, backslash, DEL, bytes above 0x7F and an embedded NUL are refused.
    // The NUL case splits its literal so that \x30 ends before the next digits, and passes length
    // 12 so the NUL is kept.
    const struct {
        std::string text;
        bool number;
    } cases[] = {
        {T1, true},
        {"QR 00000-A.1", true},
        {"", false},
        {"QR000000000", false},
        {"QR00000000012", false},
        {std::string(12, '\x01'), false},
        {"QR000000000\"", false},
        {"QR000000000'", false},
        {"QR000000000\\", false},
        {"QR000000000\x7F", false},
        {"QR000000000\xDE", false},
        {std::string("QR0000\0\x30" "0001", 12), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kv::IsTerminalNumber(c.text), c.number) << c.text;
        // Every addDevice result other than NotATerminalNumber counts as accepted, so the two
        // checks must agree for each text.
        EXPECT_EQ(daemon.addDevice(c.text) != kv::KvDaemon::AddResult::NotATerminalNumber, c.number) << c.text;
    }
    // Only the two accepted texts end up listed, in the order they were added.
    EXPECT_EQ(Serials(), (std::vector<std::string>{T1, "QR 00000-A.1"}));
}

TEST_F(DaemonTest, DevicesNeverMoveWhileOthersComeAndGo)
{
    daemon.addDevices({T1, T2, T3});
    // The raw pointer is kept across one removal and two additions and must still point at T3, so
    // device objects are not relocated as the list changes.
    kv::KvDevice* third = daemon.findDevice(T3);
    daemon.removeDevices({T1});
    daemon.addDevices({"QR0000000004", "QR0000000005"});
    EXPECT_EQ(daemon.findDevice(T3), third);
    EXPECT_EQ(third->serial, T3);
}

TEST_F(DaemonTest, RemovingTheFirstOfThreeMovesTheSessions)
{
    daemon.addDevices({T1, T2, T3});
    // fill goes 0x11, 0x22 and 0x33 across the three devices, and each is saved to its own slot.
    uint8_t fill = 0x11;
    for (const auto& d : daemon.devices) {
        d->session = kvtest::FilledSession(fill);
        fill = static_cast<uint8_t>(fill + 0x11);
        daemon.saveSession(*d);
    }
    // Removing T1 from slot 0 shifts the later slots down: T2's session moves to slot 0, T3's to
    // slot 1, and slot 2 is cleared.
    daemon.removeDevices({T1});
    EXPECT_TRUE(kvtest::SameSession(daemon.sessionTable[0], kvtest::FilledSession(0x22)));
    EXPECT_TRUE(kvtest::SameSession(daemon.sessionTable[1], kvtest::FilledSession(0x33)));
    EXPECT_TRUE(kvtest::SameSession(daemon.sessionTable[2], kv::SessionKeys{}));

    // Registered again, the terminal starts without a session: it pairs anew.
    daemon.addDevice(T1);
    // T1 comes back as the third device, so it loads slot 2, which the removal cleared. Its
    // session and KCV are therefore all zero.
    const kv::KvDevice& again = *daemon.findDevice(T1);
    EXPECT_TRUE(kvtest::SameSession(again.session, kv::SessionKeys{}));
    EXPECT_EQ(again.kcv, (std::array<uint8_t, 32>{}));
}

// A thread that works on a device keeps it: removed meanwhile, it is out of
// the list at once, saves no session and raises no event, and goes (its
// port closed) when that thread lets go of it.
TEST_F(DaemonTest, RemovedDeviceGoesWhenTheLastThreadOnItLetsGo)
{
    daemon.addDevices({T1, T2});
    // shareDevice hands out a shared owner, so the device outlives its removal from the list.
    std::shared_ptr<kv::KvDevice> held = daemon.shareDevice(T1);
    ASSERT_TRUE(held);
    // A real descriptor on /dev/null lets fcntl(F_GETFD) tell whether the daemon closed it.
    const int fd = ::open("/dev/null", O_RDWR);
    held->port = fd;
    held->status = kv::kDevicePaired;
    daemon.findDevice(T2)->session = kvtest::FilledSession(0x22);
    daemon.saveSession(*daemon.findDevice(T2));

    daemon.removeDevices({T1});
    EXPECT_EQ(Serials(), std::vector<std::string>{T2});
    EXPECT_TRUE(held->removed);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the port stays with the thread that uses it";
    // T1's removal shifted T2's session down into slot 0.
    EXPECT_TRUE(kvtest::SameSession(daemon.sessionTable[0], kvtest::FilledSession(0x22)));

    held->session = kvtest::FilledSession(0x11);
    // Saving a removed device writes no slot: slot 0 keeps T2's session and slot 1 stays zero.
    daemon.saveSession(*held);
    EXPECT_TRUE(kvtest::SameSession(daemon.sessionTable[0], kvtest::FilledSession(0x22)));
    EXPECT_TRUE(kvtest::SameSession(daemon.sessionTable[1], kv::SessionKeys{}));
    kvtest::EventRecorder events;
    // PAIRED to PAIRED on a listed device raises a 0x0104 event (see the status test), so an empty
    // record here shows that the removal silences it.
    daemon.setStatus(*held, kv::kDevicePaired);
    daemon.setStatus(*held, kv::kDeviceDisconnected);
    EXPECT_TRUE(events.words().empty());
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "DISCONNECTED closed it";

    const int another = ::open("/dev/null", O_RDWR);
    held->port = another;
    // Dropping the last shared owner destroys the device, and the port it holds at that moment is
    // closed with it.
    held.reset();
    EXPECT_EQ(::fcntl(another, F_GETFD), -1) << "closed when the device went";
}

TEST_F(DaemonTest, NewDeviceTakesTheSessionOfItsSlotAndItsKeyCheckValue)
{
    // Slot 1 is filled before any device exists; T2, registered second, takes slot 1 and loads it.
    daemon.sessionTable[1] = kvtest::FilledSession(0x5A);
    daemon.addDevices({T1, T2});
    const kv::KvDevice& d = *daemon.findDevice(T2);
    EXPECT_TRUE(kvtest::SameSession(d.session, kvtest::FilledSession(0x5A)));
    // The KCV is derived from the loaded session at registration, and a filled session gives a
    // non-zero KCV.
    EXPECT_EQ(d.kcv, kvtest::ExpectedKcv(d.session));
    EXPECT_NE(d.kcv, (std::array<uint8_t, 32>{}));

    // The temporary device takes the slot a new device would take.
    daemon.sessionTable[2] = kvtest::FilledSession(0x33);
    // With two devices listed, the slot a new device would take is 2.
    kv::KvDevice temporary(daemon);
    EXPECT_TRUE(temporary.serial.empty());
    EXPECT_TRUE(kvtest::SameSession(temporary.session, kvtest::FilledSession(0x33)));
}

TEST_F(DaemonTest, SessionSurvivesARoundTripThroughItsSlot)
{
    daemon.addDevices({T1, T2});
    kv::KvDevice& d = *daemon.findDevice(T2);
    d.session = kvtest::FilledSession(0x42);
    daemon.saveSession(d);
    // Clearing the in-memory session first proves that loadSession brings the value back from
    // sessionTable[1].
    d.session = kv::SessionKeys{};
    daemon.loadSession(d);
    EXPECT_TRUE(kvtest::SameSession(d.session, kvtest::FilledSession(0x42)));
    EXPECT_TRUE(kvtest::SameSession(daemon.sessionTable[1], kvtest::FilledSession(0x42)));
}

TEST_F(DaemonTest, StatusChangesRaiseEventsAndCloseThePort)
{
    // Only two kinds of change raise an event. PAIRED to DISCONNECTED gives low half 0x0101. Any
    // move to PAIRED gives 0x0104, even from PAIRED itself. Every other row raises none.
    const struct {
        int32_t from, to;
        std::vector<uint32_t> lowHalves;
    } cases[] = {
        {kv::kDevicePaired, kv::kDeviceDisconnected, {0x0101}},
        {kv::kDeviceConnected, kv::kDeviceDisconnected, {}},
        {kv::kDeviceDisconnected, kv::kDeviceDisconnected, {}},
        {kv::kDeviceConnected, kv::kDevicePaired, {0x0104}},
        {kv::kDevicePaired, kv::kDevicePaired, {0x0104}},
        {kv::kDeviceDisconnected, kv::kDeviceConnected, {}},
    };
    daemon.addDevice(T1);
    kv::KvDevice& d = *daemon.devices.front();
    // The high half of each event word is a 16-bit checksum over the first eleven characters of
    // the serial.
    const uint32_t checksum = kv::Checksum16(T1.data(), T1.data() + 11);
    for (const auto& c : cases) {
        kvtest::EventRecorder events;
        int pipeFds[2];
        // The write end is closed at once; only the read end serves as a port, to be closed or
        // kept.
        ASSERT_EQ(::pipe(pipeFds), 0);
        ::close(pipeFds[1]);
        d.status = c.from;
        d.port = pipeFds[0];
        d.portName = "/dev/ttyUSB0";

        daemon.setStatus(d, c.to);
        EXPECT_EQ(d.status, c.to);
        std::vector<uint32_t> expected;
        for (uint32_t low : c.lowHalves)
            expected.push_back(checksum << 16 | low);
        EXPECT_EQ(events.words(), expected) << c.from << " -> " << c.to;
        for (const std::string& endpoint : events.endpoints())
            EXPECT_EQ(endpoint, "KvDaemon.out");

        // Going to DISCONNECTED resets port to kNoPort, clears portName and closes the descriptor.
        // Other targets keep the port, so the test closes it itself.
        if (c.to == kv::kDeviceDisconnected) {
            EXPECT_EQ(d.port, kv::kNoPort);
            EXPECT_TRUE(d.portName.empty());
            EXPECT_EQ(::fcntl(pipeFds[0], F_GETFD), -1) << "closed";
        } else {
            EXPECT_EQ(d.port, pipeFds[0]);
            ::close(pipeFds[0]);
        }
    }
}

TEST(DeviceEventWord, ChecksumOfElevenCharactersWithoutSignedOverflow)
{
    // The word packs the checksum into the top 16 bits, the event kind (1 status, 2 message) into
    // bits 8 to 15, and the value into the low byte. For "QR9999999999", status, 1 this gives
    // 0xA9A3, 01, 01.
    EXPECT_EQ(kv::DeviceEventWord("QR9999999999", kv::kEventStatus, 1), 0xA9A30101u);
    // Changing only the twelfth character leaves the word unchanged.
    EXPECT_EQ(kv::DeviceEventWord("QR9999999990", kv::kEventStatus, 1), 0xA9A30101u) << "twelfth character unused";
    EXPECT_EQ(kv::DeviceEventWord("QR9999999999", kv::kEventMessage, 0xFF), 0xA9A302FFu);
    // An empty serial still yields a word, with 0x00FF in the high half.
    EXPECT_EQ(kv::DeviceEventWord("", kv::kEventStatus, 4), 0x00FF0104u);
}

TEST(FindValueBytes, FindsTheBytesInARowWithinBounds)
{
    // 32 zero bytes, with 02 00 30 FF 8E 64 at offsets 0 to 5.
    std::vector<uint8_t> buf(32, 0);
    const auto head = kvtest::Hex("02 00 30 FF 8E 64");
    std::copy(head.begin(), head.end(), buf.begin());
    const std::span<const uint8_t> all(buf);
    // findValueBytes seeks the n low bytes of value, most significant first, as a run. It returns
    // the index of the run's last byte; from and to bound only where the first byte may lie.
    // 0xFF8E64 starts at 3, so the result is 5. With to = 3 or from = 4 it gives -1. n = 0 and
    // from = -1 also give -1.
    const struct {
        std::span<const uint8_t> bytes;
        int from, to;
        uint32_t value;
        int n;
        int expected;
    } cases[] = {
        {all, 0, 20, 0xFF8E64, 3, 5},
        {all, 0, 20, 0xFF8E63, 3, -1},
        {all, 0, 20, 0xFF8E, 2, 4},
        {all, 0, 20, 0x30, 1, 2},
        {all, 0, 4, 0xFF8E64, 3, 5},   // only the first byte must lie before `to`
        {all, 0, 3, 0xFF8E64, 3, -1},
        {all, 4, 20, 0xFF8E64, 3, -1},
        {all.first(5), 0, 20, 0xFF8E64, 3, -1},  // never past the end of the bytes
        {all, 0, 20, 0x00023000, 4, -1},
        {all, 0, 20, 0x020030FF, 4, 3},
        {all, 0, 20, 0xFF8E64, 0, -1},
        {all, -1, 20, 0xFF8E64, 3, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::findValueBytes(c.bytes, c.from, c.to, c.value, c.n), c.expected)
            << std::hex << c.value << " n=" << c.n << " from=" << c.from << " to=" << c.to;
}

TEST_F(DaemonTest, LogTimestampUsesTheEnvironmentClock)
{
    // Pinning the zone makes the fake clock's fixed instant format to the same hour everywhere.
    // The stamp is 19 date-time characters plus a two-dash suffix.
    kvtest::ScopedTimeZone utc("UTC");
    const std::string stamp = daemon.logTimestamp();
    EXPECT_EQ(stamp.substr(0, 13), "2023-11-14 22");
    EXPECT_EQ(stamp.size(), 21u);
    EXPECT_EQ(stamp.substr(19), "--");
}

TEST(DaemonInstance, OneObjectForEveryThread)
{
    // Eight threads call getInstance at once; all must see one address, and a later call from the
    // main thread matches it.
    std::vector<kv::KvDaemon*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &kv::KvDaemon::getInstance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<kv::KvDaemon*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen[0], &kv::KvDaemon::getInstance());
}

}  // namespace

namespace {

TEST_F(DaemonTest, PacketOrderNumbersWrapWithoutEverSendingZero)
{
    daemon.addDevice("QR0000000001");
    kv::KvDevice& device = *daemon.devices.front();
    // Numbers are handed out from nextPon, starting at 1 on a fresh device.
    EXPECT_EQ(device.takePacketOrderNumber(), 1u);
    EXPECT_EQ(device.takePacketOrderNumber(), 2u);
    device.nextPon = 999999;
    EXPECT_EQ(device.takePacketOrderNumber(), 999999u);
    // After 999999 the next number is 1, so 1000000 is never sent.
    EXPECT_EQ(device.takePacketOrderNumber(), 1u) << "1000000 would read as 0 on the wire";
    device.nextPon = 4294967295u;
    // From 4294967295 the number handed out is 4294967295 mod 1000000 = 967295. The increment then
    // overflows the 32-bit counter to 0, and the next number is 1, not 0.
    EXPECT_EQ(device.takePacketOrderNumber(), 967295u);
    EXPECT_EQ(device.takePacketOrderNumber(), 1u) << "the counter wrapped to 0 itself";
}

}  // namespace
