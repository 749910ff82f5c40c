// Connection, registration and device calls of the JSON command interface,
// against a daemon of the test's own.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KvExternalEasy.h"
#include "address_space_limit.h"
#include "bound_daemon.h"
#include "event_recorder.h"
#include "fake_environment.h"
#include "hex.h"
#include "kv_daemon.h"
#include "message_router.h"

namespace {

// Tests the library's JSON command entry points (registration, insertion, removal, start, device
// status and list, callbacks and the terminal checksum) against the fixture's daemon.
// ConnectionTest reads the daemon's device list, port names and thread ids under the daemon's
// listLock, so each check sees a consistent snapshot while daemon threads run. The tests drive the
// library only through its C calls and the IPC notify/post helpers, then compare the daemon state
// and captured stdout or stderr. The four callback globals are shared by the callback tests, and
// the tests set or reset them before relying on them.
constexpr const char* kStartText = R"({"terminals":["QR0000000001", "QR0000000002"], "ports": ["/dev/kvtest0", "/dev/kvtest1"]})";

class ConnectionTest : public kvtest::BoundDaemonTest {
protected:
    std::vector<std::string> Terminals()
    {
        // The lock is recursive, so these helpers may also be called while a test already holds
        // listLock.
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        std::vector<std::string> out;
        for (const auto& device : daemon.devices)
            out.push_back(device->serial);
        return out;
    }
    // The ids of the connection thread and the device thread; none before they start.
    std::pair<std::thread::id, std::thread::id> DaemonThreads()
    {
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        // Slots 0 and 3 of the daemon's thread table; a default thread::id in either slot means
        // that thread has not started.
        return {daemon.threads[0], daemon.threads[3]};
    }
    std::vector<std::string> Ports()
    {
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        return daemon.portNames;
    }
};

using Strings = std::vector<std::string>;

// Lines "already exist" in what was printed (the daemon's threads may print
// meanwhile).
int AlreadyExistLines(const std::string& out)
{
    int n = 0;
    // Each find starts one character past the last match; the pattern cannot overlap itself, so
    // every printed line counts once. For example, "a already exist\nb already exist\n" gives 2.
    for (std::size_t at = 0; (at = out.find("already exist\n", at)) != std::string::npos; ++at)
        ++n;
    return n;
}

TEST_F(ConnectionTest, RegistrationAddsTerminalsAndPortsOnce)
{
    // A default-constructed pair holds two "no thread" ids, the value DaemonThreads returns before
    // any start.
    const std::pair<std::thread::id, std::thread::id> none;
    KV_External_InsertDevices(R"({"terminals":["QR0000000003"]})");
    EXPECT_EQ(DaemonThreads(), none) << "insertion starts no thread";
    // The terminal is removed again, so the registrations below begin from an empty list.
    KV_External_RemoveDevices(R"({"terminals":["QR0000000003"]})");

    // Nothing is registered yet, so a first registration prints no "already exist" line.
    std::string out = kvtest::CaptureStdout([] { EXPECT_EQ(KV_External_RegisterDevices(kStartText), 0); });
    EXPECT_EQ(AlreadyExistLines(out), 0);
    EXPECT_EQ(Terminals(), (Strings{"QR0000000001", "QR0000000002"}));
    EXPECT_EQ(Ports(), (Strings{"/dev/kvtest0", "/dev/kvtest1"}));
    EXPECT_EQ(KV_External_GetDeviceStatus("QR0000000001"), 1);
    EXPECT_EQ(KV_External_GetDeviceStatus("QR0000000002"), 1);
    EXPECT_EQ(daemon.apiVersion, "1.0.0.28");
    const auto started = DaemonThreads();
    EXPECT_NE(started.first, std::thread::id());
    EXPECT_NE(started.second, std::thread::id());

    // Registering the same text again still returns 0; it prints exactly two "already exist" lines
    // and changes neither list.
    out = kvtest::CaptureStdout([] { EXPECT_EQ(KV_External_RegisterDevices(kStartText), 0); });
    EXPECT_EQ(AlreadyExistLines(out), 2);
    EXPECT_EQ(Terminals().size(), 2u);
    EXPECT_EQ(Ports().size(), 2u);
    EXPECT_EQ(DaemonThreads(), started) << "the threads start once";
}

TEST_F(ConnectionTest, StartAddsLikeRegistrationAndRoutesOnlyMessages)
{
    // The recorder keeps every event word that reaches the fixture's status route, so the test can
    // see that start left that route in place.
    kvtest::EventRecorder events;  // the status route the test installed stays
    KV_ExternalStart(kStartText);
    EXPECT_NE(DaemonThreads().first, std::thread::id());
    EXPECT_EQ(Terminals(), (Strings{"QR0000000001", "QR0000000002"}));
    EXPECT_EQ(Ports(), (Strings{"/dev/kvtest0", "/dev/kvtest1"}));
    // A word notified to the daemon endpoint must arrive unchanged at the recorder and nowhere
    // else.
    kv::KvIPC_Notify(kv::kDaemonEndpoint, 0x14520104);
    EXPECT_EQ(events.words(), std::vector<uint32_t>{0x14520104});
}

TEST_F(ConnectionTest, RunTimeFormsInsertAndRemoveOneEach)
{
    KV_External_RegisterDevices(R"({"terminals":["QR0000000001"]})");
    // A text without "ports" adds no port.
    EXPECT_EQ(Ports(), Strings{});
    KV_External_InsertDevices(R"({"ports":["/dev/kvtest9"]})");
    EXPECT_EQ(Ports(), Strings{"/dev/kvtest9"});
    // A second insertion of the same port prints one "already exist" line, and the list keeps a
    // single entry.
    EXPECT_EQ(AlreadyExistLines(kvtest::CaptureStdout([] { KV_External_InsertDevices(R"({"ports":["/dev/kvtest9"]})"); })),
              1);
    EXPECT_EQ(Ports(), Strings{"/dev/kvtest9"});

    KV_External_InsertDevices(R"({"terminals":["QZ0000000007"]})");
    EXPECT_EQ(Terminals(), (Strings{"QR0000000001", "QZ0000000007"}));
    // A removal takes the terminal out but leaves the port, and the removed number then reports
    // status -1.
    EXPECT_EQ(KV_External_RemoveDevices(R"({"terminals":["QR0000000001"], "ports":["/dev/kvtest9"]})"), 0);
    EXPECT_EQ(Terminals(), Strings{"QZ0000000007"});
    EXPECT_EQ(KV_External_GetDeviceStatus("QR0000000001"), -1);
    EXPECT_EQ(Ports(), Strings{"/dev/kvtest9"}) << "ports stay";
}

TEST_F(ConnectionTest, OnlyPortsRegistersNoTerminal)
{
    KV_External_RegisterDevices(R"({ "ports" : [ "/dev/kvtest3" ] })");
    EXPECT_EQ(Terminals(), Strings{});
    EXPECT_EQ(Ports(), Strings{"/dev/kvtest3"});
}

// A text is taken whole or not at all.
TEST_F(ConnectionTest, MalformedRegistrationsChangeNothing)
{
    // Each entry is either not JSON, not an object, or holds an element that is not an acceptable
    // terminal number or port name.
    const char* const texts[] = {
        nullptr,
        "",
        "[]",
        R"({"terminals":["QR0000000001"])",                  // cut short
        R"({"terminals":"QR0000000001"})",                   // not an array
        R"({"terminals":["QR0000000001", 5]})",              // not a text
        R"({"terminals":["QR0000000001", "QR000000000"]})",  // 11 characters
        R"({"terminals":["QR00000000012"]})",                // 13 characters
        R"({"terminals":["QR000000000\u0000"]})",            // a zero character
        R"({"terminals":["QR0000000001"], "ports":{}})",
        R"({"terminals":["QR0000000001"], "ports":[""]})",
        R"({"terminals":["QR0000000001"], "ports":["/dev/tty\u0000x"]})",
        "{\"terminals\":[\"QR0000000001\"], \"ports\":[\"/dev/\xFF\"]}",  // not UTF-8
    };
    for (const char* text : texts) {
        // All three entry points get each text; none may add an entry or start the connection
        // thread.
        KV_External_RegisterDevices(text);
        KV_External_InsertDevices(text);
        KV_ExternalStart(text);
        EXPECT_EQ(Terminals(), Strings{}) << (text ? text : "NULL");
        EXPECT_EQ(Ports(), Strings{}) << (text ? text : "NULL");
        EXPECT_EQ(DaemonThreads().first, std::thread::id()) << (text ? text : "NULL");
    }
    KV_External_RegisterDevices(R"({"terminals":["QR0000000001"]})");
    // The second element is not a text, so the whole removal is refused and the valid first number
    // stays registered.
    KV_External_RemoveDevices(R"({"terminals":["QR0000000001", 1]})");
    EXPECT_EQ(Terminals(), Strings{"QR0000000001"});
}

// A terminal number is 12 printable characters without quotes or backslashes;
// a registration that leaves one unregistered says so.
TEST_F(ConnectionTest, RegistrationThatCannotRegisterATerminalSaysSo)
{
    // Each text is valid JSON but names a terminal that breaks the rule above: control characters,
    // a quote, a backslash, an apostrophe, DEL, or a non-ASCII character.
    const char* const refused[] = {
        R"({"terminals":["\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f"]})",
        R"({"terminals":["QR000000000\""]})",
        R"({"terminals":["QR000000000\\"]})",
        R"({"terminals":["QR000000000'"]})",
        R"({"terminals":["QR000000000\u007f"]})",
        "{\"terminals\":[\"QR00000000\xC5\x9E\"]}",  // 12 bytes, 11 characters, one not ASCII
    };
    for (const char* text : refused) {
        std::string err;
        // Stdout is captured only to keep it off the console; stderr must carry the refusal
        // message.
        const std::string out = kvtest::CaptureStdout([&] {
            err = kvtest::CaptureStderr([&] {
                EXPECT_EQ(KV_External_RegisterDevices(text), -1) << text;
                EXPECT_EQ(KV_External_InsertDevices(text), -1) << text;
            });
        });
        EXPECT_NE(err.find("KV_External_RegisterDevices(): Registration refused"), std::string::npos) << err;
        EXPECT_EQ(Terminals(), Strings{}) << text;
    }
    // Spaces, hyphens and dots are accepted, and this registration also brings the list to two
    // terminals.
    EXPECT_EQ(KV_External_RegisterDevices(R"({"terminals":["QR0000000001", "QR 00000-A.1"]})"), 0);
    EXPECT_EQ(KV_External_RegisterDevices(R"({"terminals":["QR0000000001"]})"), 0) << "already registered is fine";
    // A top-level array is not a registration object, so removal refuses it.
    EXPECT_EQ(KV_External_RemoveDevices("[]"), -1);

    // The 65th terminal finds no slot.
    std::string many = R"({"terminals":[)";
    // Numbers QR1000000003 to QR1000000064 are 12 characters each; these 62 plus the 2 already
    // registered fill all 64 slots.
    for (int i = 3; i <= 64; ++i)
        many += (i > 3 ? "," : "") + std::string("\"QR") + std::to_string(1000000000 + i) + "\"";
    EXPECT_EQ(KV_External_InsertDevices((many + "]}").c_str()), 0);
    ASSERT_EQ(Terminals().size(), 64u);
    std::string err = kvtest::CaptureStderr(
        [] { EXPECT_EQ(KV_External_RegisterDevices(R"({"terminals":["QZ0000000065"]})"), -1); });
    EXPECT_NE(err.find("Device list is full, QZ0000000065 not registered"), std::string::npos) << err;
    EXPECT_NE(err.find("Registration incomplete"), std::string::npos) << err;
    EXPECT_EQ(KV_External_InsertDevices(R"({"terminals":["QZ0000000065"]})"), -1);
    EXPECT_EQ(KV_External_GetDeviceStatus("QZ0000000065"), -1);

    // Full, the list still fits the caller's buffer whole.
    std::vector<char> buffer(2048, 'X');
    EXPECT_EQ(KV_External_GetDeviceList(buffer.data(), 0), 0);
    rapidjson::Document list;
    list.Parse(buffer.data());
    ASSERT_FALSE(list.HasParseError()) << buffer.data();
    EXPECT_EQ(list["devices"].Size(), 64u);
}

// Reading a registration whose port name takes 64 MiB needs more memory than
// the address space has to spare: the refusal is a result, not a crash.
TEST_F(ConnectionTest, ARegistrationThatCannotBeReadForMemoryIsRefused)
{
    // Under the sanitizer a failed allocation ends the process instead of returning, so the test
    // cannot run.
    if (kvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer ends the process when an allocation fails";
    // 64u << 20 'P' characters make a port name of 64 MiB, while the cap below is 16 MiB of
    // address space.
    const std::string text = R"({"terminals":["QR0000000001"], "ports": [")" + std::string(64u << 20, 'P') + "\"]}";
    const kvtest::Capped run = kvtest::RunWithAddressSpaceLimit(
        16u << 20, [&] { return KV_External_RegisterDevices(text.c_str()) == -1 && Terminals().empty() ? 0 : 1; });
    EXPECT_EQ(run.Describe(), kvtest::Capped::Returned(0));
}

// A list that could not fit is handed out not at all rather than cut.
TEST_F(ConnectionTest, DeviceListThatWouldNotFitIsNotCut)
{
    {
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        // Devices are pushed directly under the lock, bypassing registration checks and the
        // 64-slot limit. Each number is "QR" plus 40 letters; quoted with a comma that is 45
        // bytes, and 64 of them make 2880 bytes, more than 2048.
        for (int i = 0; i < 64; ++i)
            daemon.devices.push_back(
                std::make_shared<kv::KvDevice>(daemon, "QR" + std::string(40, static_cast<char>('A' + i % 26))));
    }
    std::vector<char> buffer(2048, 'X');
    std::string err = kvtest::CaptureStderr([&] { EXPECT_EQ(KV_External_GetDeviceList(buffer.data(), 0), -1); });
    EXPECT_NE(err.find("does not fit"), std::string::npos) << err;
    // A refused list leaves the buffer zeroed rather than partly written.
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 0; }));
    EXPECT_EQ(KV_External_GetDeviceList(buffer.data(), 4), 0) << "none of them PAIRED: that list fits";
    EXPECT_STREQ(buffer.data(), R"({"statusType":4,"PAIRED":[]})");
}

// Nothing beyond a terminal number and its terminator is read.
TEST_F(ConnectionTest, DeviceStatusMatchesTheWholeNumberOnly)
{
    KV_External_RegisterDevices(R"({"terminals":["QR0000000001"]})");
    EXPECT_EQ(KV_External_GetDeviceStatus("QR0000000001"), 1);
    // One character short, one character long and empty all fail: the match is on the whole
    // 12-character number.
    EXPECT_EQ(KV_External_GetDeviceStatus("QR000000000"), -1);
    EXPECT_EQ(KV_External_GetDeviceStatus("QR00000000012"), -1);
    EXPECT_EQ(KV_External_GetDeviceStatus(""), -1);
    EXPECT_EQ(KV_External_GetDeviceStatus(nullptr), -1);
    // The 13-byte buffer has no terminator. The 13th byte alone must make the lookup fail, without
    // reading past the buffer.
    const std::unique_ptr<char[]> unterminated(new char[13]);
    std::memcpy(unterminated.get(), "QR0000000001X", 13);
    EXPECT_EQ(KV_External_GetDeviceStatus(unterminated.get()), -1);
}

TEST_F(ConnectionTest, DeviceListFillsExactly2048Bytes)
{
    KV_External_RegisterDevices(R"({"terminals":["QR0000000001", "QR0000000002"]})");
    // Two bytes beyond 2048 detect any write past the fixed size.
    std::vector<char> buffer(2050, 'X');
    EXPECT_EQ(KV_External_GetDeviceList(buffer.data(), 0), 0);
    const std::string text = R"({"statusType":0,"devices":["QR0000000001","QR0000000002"]})";
    EXPECT_EQ(std::string(buffer.data()), text);
    // After the text, the rest of the 2048 bytes is filled with zeros.
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(text.size()), buffer.begin() + 2048,
                            [](char c) { return c == 0; }));
    EXPECT_EQ(buffer[2048], 'X');
    KV_External_GetDeviceList(buffer.data(), 4);
    EXPECT_STREQ(buffer.data(), R"({"statusType":4,"PAIRED":[]})");
    KV_External_GetDeviceList(buffer.data(), 5);
    EXPECT_STREQ(buffer.data(), R"({"statusType":5})");
    // A null buffer is accepted and still reports 0.
    EXPECT_EQ(KV_External_GetDeviceList(nullptr, 0), 0);
}

// Atomic so a reader on another thread sees a whole count.
std::atomic<int> readyCalls{0};
std::string readySender;
uint32_t readyWord = 0;
int KV_STDCALL OnReadyA(const char* sender, uint32_t word)
{
    readySender = sender ? sender : "";
    readyWord = word;
    ++readyCalls;
    // Each callback returns a distinct value (11, 22, 33) so the tests can tell which one ran and
    // that its result comes back unchanged.
    return 11;
}
int KV_STDCALL OnReadyB(const char*, uint32_t)
{
    return 22;
}
std::string messageText;
int KV_STDCALL OnMessage(const char* sender, const char* text)
{
    // Assumes both pointers are non-null, as every call in these tests passes.
    messageText = std::string(sender) + "|" + text;
    return 33;
}

TEST_F(ConnectionTest, CallbacksGetTheirArgumentsUnchangedAndReturnTheirResult)
{
    readyCalls = 0;
    // With no callback installed, both dispatchers return 0 and call nothing.
    EXPECT_EQ(KV_External_OnReady("KvDaemon.out", 7), 0) << "nothing installed";
    EXPECT_EQ(KV_External_OnStrMessage("libKvExternal", "x"), 0);
    EXPECT_EQ(readyCalls.load(), 0);

    testing::internal::CaptureStderr();
    KV_External_SetCallBack(&OnMessage, &OnReadyA);
    // Installing callbacks prints exactly this one debug line to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DEBUG: libKvExternal:953:KV_External_SetCallBack(): \n");
    EXPECT_EQ(KV_External_OnReady("KvDaemon.out", 0x14520104), 11);
    EXPECT_EQ(readySender, "KvDaemon.out");
    EXPECT_EQ(readyWord, 0x14520104u);
    EXPECT_EQ(KV_External_OnStrMessage("libKvExternal", "{}"), 33);
    EXPECT_EQ(messageText, "libKvExternal|{}");

    // Null pointers uninstall both callbacks, so the dispatchers fall back to returning 0.
    KV_External_SetCallBack(nullptr, nullptr);
    EXPECT_EQ(KV_External_OnReady("KvDaemon.out", 1), 0);
    EXPECT_EQ(KV_External_OnStrMessage("libKvExternal", "{}"), 0);
}

TEST_F(ConnectionTest, OpenConnectionRoutesMessagesAndEventsToTheCallbacks)
{
    KV_External_SetCallBack(&OnMessage, &OnReadyA);
    EXPECT_EQ(KV_External_OpenConnection(), 0);
    // A second open still returns 0.
    EXPECT_EQ(KV_External_OpenConnection(), 0);
    // An event word notified to the daemon endpoint reaches the ready callback, and a text posted
    // to the client endpoint reaches the message callback with the library's name as sender.
    kv::KvIPC_Notify(kv::kDaemonEndpoint, 0x14520201);
    EXPECT_EQ(readyWord, 0x14520201u);
    kv::KvIPC_PostMessage(kv::kClientEndpoint, "{\"status\":0}");
    EXPECT_EQ(messageText, "libKvExternal|{\"status\":0}");
}

// One thread swaps the callbacks while another delivers: every delivery calls
// one whole callback or none.
TEST_F(ConnectionTest, CallbacksMaySwapWhileEventsAreDelivered)
{
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        // Swaps cycle through OnReadyA, OnReadyB and none, always clearing the message callback.
        for (int i = 0; !stop; ++i)
            KV_External_SetCallBack(nullptr, i % 3 == 0 ? &OnReadyA : i % 3 == 1 ? &OnReadyB : nullptr);
    });
    // Stderr is captured because every swap prints the debug line.
    testing::internal::CaptureStderr();
    int unexpected = 0;
    for (int i = 0; i < 20000; ++i) {
        const int result = KV_External_OnReady("KvDaemon.out", 1);
        // 11, 22 and 0 are the only results a whole callback or no callback can give; anything
        // else counts as a torn swap.
        if (result != 0 && result != 11 && result != 22)
            ++unexpected;
    }
    stop = true;
    swapper.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(unexpected, 0);
}

TEST(TerminalChecksum, MatchesTheEventWordsOfTheTerminal)
{
    EXPECT_EQ(KV_External_calculateCRCofTerminalSeriNo("QR0000000001"), 0x1452);
    // QR0000000001 and QR0000000002 differ only in the 12th character, so equal sums show that
    // character is ignored.
    EXPECT_EQ(KV_External_calculateCRCofTerminalSeriNo("QR0000000002"), 0x1452) << "the 12th character is not summed";
    // The checksum equals the upper 16 bits of the event word the daemon builds for that terminal.
    EXPECT_EQ(static_cast<uint32_t>(KV_External_calculateCRCofTerminalSeriNo("QZ1234567890")),
              kv::DeviceEventWord("QZ1234567890", 1, 4) >> 16);
    // Exactly 12 bytes without a terminator are enough; nothing past them is read.
    const std::unique_ptr<char[]> exact(new char[12]);
    // The buffer holds exactly the 12 characters; a read past them would go beyond the allocation.
    std::memcpy(exact.get(), "QR0000000001", 12);
    EXPECT_EQ(KV_External_calculateCRCofTerminalSeriNo(exact.get()), 0x1452);
}

TEST(TerminalChecksum, RefusesWhatIsNoTerminalNumber)
{
    EXPECT_EQ(KV_External_calculateCRCofTerminalSeriNo(nullptr), -1);
    EXPECT_EQ(KV_External_calculateCRCofTerminalSeriNo(""), -1);
    // Null, empty and 11-character inputs are refused with -1 rather than summed.
    EXPECT_EQ(KV_External_calculateCRCofTerminalSeriNo("QR000000000"), -1);
}

}  // namespace
