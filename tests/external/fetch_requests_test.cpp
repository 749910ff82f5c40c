// KV_External_GetMessage and KV_External_getAPIversion over a scripted router,
// and the three synchronous calls through the live router to a test daemon.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "KvExternalEasy.h"
#include "address_space_limit.h"
#include "bound_daemon.h"
#include "command_request.h"
#include "command_table.h"
#include "fake_environment.h"
#include "fake_router.h"
#include "hex.h"
#include "kv_daemon.h"
#include "message_router.h"
#include "request_lock.h"

namespace {

using kv::CommandType;
using kvtest::CaptureStderr;

// Used by both the scripted-router tests and the live ones; the live fixture's daemon knows this
// terminal only where a test calls addDevice.
constexpr const char* kTerminal = "QR0000000001";
// The scripted router hands this back for version requests, and the live test daemon answers with
// the same text.
const std::string kVersionReply = R"({"version":"1.0.0.30"})";

TEST(GetMessage, AsksForTheTerminalsQueuedAnswerAndCopiesIt)
{
    // The buffer is prefilled with 'X' so that any byte written past the terminator shows.
    kvtest::FakeRouter router;
    router.reply = R"({"terminal Seri no":"QR0000000001","status":0,"response":""})";
    std::vector<char> buffer(2048, 'X');
    int result = -99;
    // Even a successful fetch writes exactly the two entry lines, 920 and 922, to stderr.
    const std::string err = CaptureStderr(
        [&] { result = kv::GetMessage(router.port(), kTerminal, buffer.data(), static_cast<int>(buffer.size())); });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(router.calls().size(), 1u);
    EXPECT_EQ(router.calls()[0].text, R"({"operation":7,"terminal":"QR0000000001"})");
    EXPECT_EQ(router.calls()[0].endpoint, "KvDaemon.out");
    EXPECT_EQ(router.calls()[0].tries, 10);
    EXPECT_EQ(std::string(buffer.data()), *router.reply);
    // The reply is copied with one terminator and nothing more: index size + 1 is still the
    // prefill.
    EXPECT_EQ(buffer[router.reply->size() + 1], 'X') << "only the terminator is written after the text";
    EXPECT_EQ(err,
              "DEBUG: libKvExternal:920:KV_External_GetMessage(): \n"
              "DEBUG: libKvExternal:922:KV_External_GetMessage(): \n");
}

TEST(GetMessage, LongAnswerIsCutAndTerminatedNoAnswerLeavesTheBuffer)
{
    kvtest::FakeRouter router;
    // 15 ASCII bytes, the two-byte UTF-8 character, then two more bytes: 19 in all.
    router.reply = R"({"response":"ab)" "\xC5\x9F" R"("})";
    std::vector<char> small(17, 'X');
    kv::GetMessage(router.port(), kTerminal, small.data(), 17);  // room for 16: "ş" would be cut
    // With 16 bytes of room, only the lead byte 0xC5 would fit; the expected 15-byte result shows
    // the split character is dropped whole.
    EXPECT_EQ(std::string(small.data()), R"({"response":"ab)");

    // With no reply, the fake request returns -1; GetMessage still reports 0 and must not touch
    // the buffer.
    router.reply.reset();
    std::vector<char> buffer(64, 'X');
    EXPECT_EQ(kv::GetMessage(router.port(), kTerminal, buffer.data(), 64), 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 'X'; }));
}

// Asking without room to put the answer would take it off the queue for nothing.
TEST(GetMessage, NothingIsAskedWithoutATerminalOrABuffer)
{
    // A reply is scripted so that any request made would succeed and be seen.
    kvtest::FakeRouter router;
    router.reply = R"({"status":0})";
    char buffer[8] = "XXXXXXX";
    const std::string err = CaptureStderr([&] {
        // A null terminal, a null buffer, and zero or negative sizes all return 0.
        EXPECT_EQ(kv::GetMessage(router.port(), nullptr, buffer, 8), 0);
        EXPECT_EQ(kv::GetMessage(router.port(), kTerminal, nullptr, 8), 0);
        EXPECT_EQ(kv::GetMessage(router.port(), kTerminal, buffer, 0), 0);
        EXPECT_EQ(kv::GetMessage(router.port(), kTerminal, buffer, -5), 0);
    });
    EXPECT_TRUE(router.calls().empty());
    EXPECT_STREQ(buffer, "XXXXXXX");
    // The entry debug line is printed before the arguments are checked.
    EXPECT_NE(err.find("920"), std::string::npos) << "the entry lines come first";
}

TEST(GetApiVersion, HoldsTheRawReplyCutTo31Bytes)
{
    kvtest::FakeRouter router;
    router.reply = kVersionReply;
    EXPECT_STREQ(kv::GetApiVersion(router.port()), kVersionReply.c_str());
    ASSERT_EQ(router.calls().size(), 1u);
    // The version request is operation 4 with ten tries, the same count as the message fetch.
    EXPECT_EQ(router.calls()[0].text, R"({"operation":4})");
    EXPECT_EQ(router.calls()[0].tries, 10);

    router.reply = std::string(40, 'v');
    // A 40-byte reply keeps its first 31 bytes.
    EXPECT_EQ(std::string(kv::GetApiVersion(router.port())), std::string(31, 'v'));
    router.reply.reset();
    // A failed request leaves an empty string, not the previous thread's text.
    EXPECT_STREQ(kv::GetApiVersion(router.port()), "");
}

// Each thread has its own version text: one caller's text never changes
// because another thread asked.
TEST(GetApiVersion, TextBelongsToTheCallingThread)
{
    kvtest::FakeRouter router;
    router.reply = kVersionReply;
    // The pointer is kept across the other thread's call to show that text is not overwritten.
    const char* mine = kv::GetApiVersion(router.port());
    std::thread([] {
        // The other thread has its own router, so only the per-thread storage is shared, if
        // anything is.
        kvtest::FakeRouter other;
        other.reply = "{\"version\":\"other\"}";
        kv::GetApiVersion(other.port());
    }).join();
    EXPECT_STREQ(mine, kVersionReply.c_str());
}

// Through the real router to a daemon of the test's own.
using LiveRouterTest = kvtest::BoundDaemonTest;

TEST_F(LiveRouterTest, CommandToAnUnregisteredTerminalReturnsItsStatusAtOnce)
{
    char reply[2048];
    // Without addDevice the daemon does not know the terminal; -2 comes back with the reply still
    // filled in.
    EXPECT_EQ(KV_External_SendCommand(kTerminal, kv::ToUnderlying(CommandType::OpenReceipt), nullptr, reply,
                                      sizeof reply, 10000),
              -2);
    EXPECT_NE(std::strstr(reply, R"("terminal Seri no":"QR0000000001","status":-2)"), nullptr) << reply;
    // The fake environment counted no sleeps, so there was no polling.
    EXPECT_EQ(env->sleeps(), 0) << "the reply came during the request";
}

TEST_F(LiveRouterTest, FetchWithNothingQueuedPollsOneSecondAndLeavesTheBuffer)
{
    // The terminal is registered but nothing is queued for it.
    daemon.addDevice(kTerminal);
    char buffer[64] = "untouched";
    EXPECT_EQ(KV_External_GetMessage(kTerminal, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
    // Ten sleeps adding up to 1000 ms: the poll waits about 100 ms per try before giving up.
    EXPECT_EQ(env->sleeps(), 10);
    EXPECT_EQ(env->sleptMs(), 1000);
}

TEST_F(LiveRouterTest, VersionComesBackWithoutPolling)
{
    EXPECT_STREQ(KV_External_getAPIversion(), kVersionReply.c_str());
    EXPECT_EQ(env->sleeps(), 0);
}

// Written by RecordMessage; only the counter is atomic, so the strings are read after the sending
// call has returned.
std::atomic<int> messagesSeen{0};
std::string lastMessage;
std::string lastSender;
int KV_STDCALL RecordMessage(const char* sender, const char* message)
{
    lastSender = sender;
    lastMessage = message;
    ++messagesSeen;
    return 0;
}

TEST_F(LiveRouterTest, CommandWithoutABufferRepliesThroughTheMessageCallback)
{
    KV_External_OpenConnection();
    // No ready callback is passed; only the message path is under test.
    KV_External_SetCallBack(&RecordMessage, nullptr);
    messagesSeen = 0;
    EXPECT_EQ(
        KV_External_SendCommand(kTerminal, kv::ToUnderlying(CommandType::OpenReceipt), nullptr, nullptr, 0, 10000), 0);
    EXPECT_EQ(messagesSeen.load(), 1);
    EXPECT_EQ(lastSender, "libKvExternal");
    // The terminal is unregistered here, so the delivered reply carries status -2.
    EXPECT_NE(lastMessage.find(R"("status":-2)"), std::string::npos) << lastMessage;
}

// A command to a terminal whose number takes 16 MiB: the request fits the
// address space, the daemon's reply, which reserves room to escape every
// character, does not. The command fails rather than the process, and a reply
// that nobody waits for reaches the message callback again afterwards.
TEST_F(LiveRouterTest, ACommandTheDaemonCannotAnswerForMemoryFails)
{
    if (kvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer ends the process when an allocation fails";
    // 16u << 20 is 16777216 bytes of 'Q'.
    const std::string terminal(16u << 20, 'Q');
    // The cap is 8 × 16 MiB, 128 MiB: room for the request but not for a reply sized for escaping.
    const kvtest::Capped run = kvtest::RunWithAddressSpaceLimit(8 * terminal.size(), [&] {
        char reply[64];
        const int result = KV_External_SendCommand(terminal.c_str(), kv::ToUnderlying(CommandType::OpenReceipt),
                                                   nullptr, reply, sizeof reply, 10000);
        // After the failure the connection is opened again and a bare "{}" is posted to the client
        // endpoint. If the callback does not fire exactly once, 100 is returned instead of the
        // command's result.
        KV_External_OpenConnection();
        KV_External_SetCallBack(&RecordMessage, nullptr);
        messagesSeen = 0;
        kv::KvIPC_PostMessage(kv::kClientEndpoint, "{}");
        return messagesSeen == 1 ? result : 100;
    });
    EXPECT_EQ(run.Describe(), kvtest::Capped::Returned(-1));
}

// A callback that sends a command while the request that raised it still runs
// is refused instead of taking that request's reply or deadlocking.
int nestedResult = 0;
int KV_STDCALL SendFromCallback(const char*, const char*)
{
    char reply[256];
    // Stored in a global because the callback can only return the int its signature allows.
    nestedResult = KV_External_SendCommand("QR0000000002", kv::ToUnderlying(CommandType::OpenReceipt), nullptr, reply,
                                           sizeof reply, 10000);
    return 0;
}

TEST_F(LiveRouterTest, CommandFromInsideItsOwnReplyCallbackIsRefused)
{
    KV_External_OpenConnection();
    KV_External_SetCallBack(&SendFromCallback, nullptr);
    nestedResult = 0;
    // The outer call has no buffer, so its reply drives SendFromCallback while the outer request
    // still runs.
    EXPECT_EQ(
        KV_External_SendCommand(kTerminal, kv::ToUnderlying(CommandType::OpenReceipt), nullptr, nullptr, 0, 10000), 0);
    EXPECT_EQ(nestedResult, -1);
}

// A callback on a thread that holds the daemon's locks must not wait for a
// request of another thread, which may be waiting for those locks.
TEST_F(LiveRouterTest, CallbackDoesNotWaitForAnotherThreadsRequest)
{
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        // Holds the request lock until release is set, standing in for another thread's running
        // request.
        const kv::RequestGuard guard;
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    // Spin until the lock is really held, or the calls below could take it first.
    while (!held)
        std::this_thread::yield();
    {
        // Marks this thread as running inside a callback for the scope's lifetime.
        const kv::CallbackScope inCallback;
        char reply[64];
        // All three calls give up at once instead of waiting: -1, an empty version text, and an
        // untouched buffer.
        EXPECT_EQ(KV_External_SendCommand(kTerminal, kv::ToUnderlying(CommandType::OpenReceipt), nullptr, reply,
                                          sizeof reply, 10000),
                  -1);
        EXPECT_STREQ(KV_External_getAPIversion(), "");
        char buffer[8] = "same";
        EXPECT_EQ(KV_External_GetMessage(kTerminal, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "same");
    }
    release = true;
    holder.join();
    // Once the holder lets go, the same call outside a callback scope gets the daemon's answer.
    EXPECT_STREQ(KV_External_getAPIversion(), kVersionReply.c_str()) << "free again";
}

// Direct callers on several threads each get their own reply.
TEST_F(LiveRouterTest, ConcurrentCallersNeverGetEachOthersReplies)
{
    // 6 threads of 40 rounds each make 240 calls.
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            char terminal[13];
            // Gives each thread its own terminal, e.g. t = 4 gives QR0000000004: 12 characters
            // plus the terminator fill the 13 bytes.
            std::snprintf(terminal, sizeof terminal, "QR00000000%02d", t);
            const std::string mine = std::string(R"("terminal Seri no":")") + terminal + "\"";
            for (int round = 0; round < kRounds; ++round) {
                // Even threads send commands with a zero timeout to unregistered terminals and
                // expect -2 with their own serial. Odd threads ask for the version meanwhile.
                if (t % 2 == 0) {
                    char reply[512];
                    const int result = KV_External_SendCommand(terminal, kv::ToUnderlying(CommandType::ReadDateTime),
                                                               nullptr, reply, sizeof reply, 0);
                    if (result != -2 || std::strstr(reply, mine.c_str()) == nullptr)
                        ++wrong;
                } else if (std::strcmp(KV_External_getAPIversion(), kVersionReply.c_str()) != 0) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
