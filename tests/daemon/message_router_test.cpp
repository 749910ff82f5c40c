// The message router: replies taken while a request waits, its polling, endpoints and callbacks.
#include <gtest/gtest.h>

#include <thread>

#include "event_recorder.h"
#include "fake_environment.h"
#include "hex.h"
#include "daemon_uncalled.h"
#include "kv_daemon.h"
#include "message_router.h"
#include "reply_recorder.h"
#include "request_dispatcher.h"

namespace {

// The reply to operation 4; a successful request returns its length.
const std::string kVersionReply = "{\"version\":\"1.0.0.30\"}";
// A request that gets no reply: fetching for a terminal nobody registered.
const char* const kUnanswered = "{\"operation\":7,\"terminal\":\"QR0000000009\"}";

class RouterTest : public ::testing::Test {
protected:
    // Binding lets the router hand texts for the daemon endpoint to this fixture's daemon;
    // TearDown unbinds it again.
    void SetUp() override { kv::KvIPC_BindDaemon(&daemon); }
    void TearDown() override { kv::KvIPC_BindDaemon(nullptr); }

    // Returns the reply length, or -1 when nothing came within the given tries; reply is written
    // only on success.
    int32_t Request(const char* text, int32_t tries) { return kv::KvIPC_Request(kv::kDaemonEndpoint, text, reply, tries); }

    std::shared_ptr<kvtest::FakeEnvironment> env = std::make_shared<kvtest::FakeEnvironment>();
    kv::KvDaemon daemon{env};
    kvtest::ReplyRecorder replies;
    // The marker shows whether a request left the output string alone.
    std::string reply = "untouched";
};

TEST_F(RouterTest, ReplyPostedDuringTheRequestIsTakenWithoutSleeping)
{
    // The reply is posted while the request is being handled, so it is found before the first poll
    // and nothing sleeps.
    EXPECT_EQ(Request("{\"operation\":4}", 10), static_cast<int32_t>(kVersionReply.size()));
    EXPECT_EQ(reply, kVersionReply);
    EXPECT_EQ(env->sleeps(), 0);
    EXPECT_TRUE(replies.texts().empty()) << "the reply went to the request, not the callback";
}

TEST_F(RouterTest, PollsEvery100MsUpToTheTriesThenGivesUp)
{
    // Each try costs one 100 ms sleep; zero and negative tries sleep not at all and fail at once.
    for (const int32_t tries : {10, 1, 120, 0, -1}) {
        const long sleepsBefore = env->sleeps();
        const long msBefore = env->sleptMs();
        EXPECT_EQ(Request(kUnanswered, tries), -1) << tries;
        EXPECT_EQ(env->sleeps() - sleepsBefore, std::max(tries, 0)) << tries;
        EXPECT_EQ(env->sleptMs() - msBefore, 100L * std::max(tries, 0)) << tries;
        EXPECT_EQ(reply, "untouched") << tries;
    }
}

TEST_F(RouterTest, ReplyThatArrivesWhileWaitingIsTaken)
{
    // The fake sleep hook posts a 12-character client reply on the third sleep, so the request
    // returns after exactly three sleeps.
    env->onSleep = [&] {
        if (env->sleeps() == 3)
            kv::KvIPC_PostMessage(kv::kClientEndpoint, "{\"status\":0}");
    };
    EXPECT_EQ(Request(kUnanswered, 10), 12);
    EXPECT_EQ(reply, "{\"status\":0}");
    EXPECT_EQ(env->sleeps(), 3);
}

TEST_F(RouterTest, NothingStaysPendingOnceARequestReturns)
{
    EXPECT_EQ(Request(kUnanswered, 10), -1);
    // Once a request has returned nothing waits, so a late text goes to the message callback.
    kv::KvIPC_PostMessage(kv::kClientEndpoint, "late");
    EXPECT_EQ(replies.texts(), std::vector<std::string>{"late"}) << "a late reply reaches the callback";

    // With no tries nobody reads the reply: it goes to the callback too.
    replies.clear();
    EXPECT_EQ(Request("{\"operation\":4}", 0), -1);
    EXPECT_EQ(replies.texts(), std::vector<std::string>{kVersionReply});
    EXPECT_EQ(reply, "untouched");

    // The next request starts from a clear buffer.
    EXPECT_EQ(Request("{\"operation\":4}", 1), static_cast<int32_t>(kVersionReply.size()));
    EXPECT_EQ(reply, kVersionReply);
}

TEST_F(RouterTest, ReplyOfAnyLengthReachesTheCaller)
{
    // Terminal status repeats the requested text: a 5000-character reply.
    kv::OnStrMessage(daemon, kv::kDaemonEndpoint, "{\"operation\":1,\"terminals\":[]}");
    const std::string terminal(5000, 'Q');
    const std::string expected = "{\"terminal\":\"" + terminal + "\",\"status\":-1}";
    const std::string request = "{\"operation\":2,\"terminal\":\"" + terminal + "\"}";
    // The returned length is the whole reply of over 5000 characters, uncut.
    EXPECT_EQ(Request(request.c_str(), 10), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(reply, expected);
}

TEST_F(RouterTest, PostingToTheDaemonRunsTheRequestOnThisThread)
{
    // Posting to the daemon endpoint runs the request synchronously on the caller's thread. The
    // reply, with no request waiting, reaches the callback from endpoint "libKvExternal".
    EXPECT_EQ(kv::KvIPC_PostMessage(kv::kDaemonEndpoint, "{\"operation\":4}"), 0);
    EXPECT_EQ(replies.texts(), std::vector<std::string>{kVersionReply});
    EXPECT_EQ(replies.threads(), std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(replies.endpoints(), std::vector<std::string>{"libKvExternal"});
}

TEST_F(RouterTest, UnknownEndpointsDropTheText)
{
    // Endpoint names must match exactly. An extra or missing character, a trailing space, an empty
    // name and a null pointer all print the notice, return 0 and deliver nothing.
    const struct {
        const char* target;
        const char* printed;
    } cases[] = {
        {"libKvExternalX", "KvIPC_PostMessage:: I dont know whom to send - libKvExternalX\n"},
        {"libKvExterna", "KvIPC_PostMessage:: I dont know whom to send - libKvExterna\n"},
        {"KvDaemon.out ", "KvIPC_PostMessage:: I dont know whom to send - KvDaemon.out \n"},
        {"", "KvIPC_PostMessage:: I dont know whom to send - \n"},
        {nullptr, "KvIPC_PostMessage:: I dont know whom to send - \n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvtest::CaptureStdout([&] { EXPECT_EQ(kv::KvIPC_PostMessage(c.target, "{\"operation\":4}"), 0); }),
                  c.printed);
    }
    EXPECT_TRUE(replies.texts().empty());
}

TEST(RouterWithoutCallbacks, TextsAndEventsAreDropped)
{
    // Without the fixture no daemon is bound and no recorder listens, yet both calls still return
    // 0.
    EXPECT_EQ(kv::KvIPC_PostMessage(kv::kClientEndpoint, "nobody listens"), 0);
    EXPECT_EQ(kv::KvIPC_Notify(kv::kDaemonEndpoint, 0x12340104), 0);
}

TEST_F(RouterTest, RegisterIpcHandlerMakesTheDaemonTheMessageCallback)
{
    kvtest::EventRecorder events;
    // setIpcMode writes the daemon's ipcMode. registerIpcHandler then raises event word 0 with an
    // empty endpoint.
    kv::setIpcMode(1);
    EXPECT_EQ(daemon.ipcMode, 1);
    EXPECT_EQ(kv::registerIpcHandler(), 0);
    EXPECT_EQ(events.words(), std::vector<uint32_t>{0});
    EXPECT_EQ(events.endpoints(), std::vector<std::string>{""});
    // A text for the client now runs as a request; its reply comes back the
    // same way, is no request, and ends there.
    EXPECT_EQ(kv::KvIPC_PostMessage(kv::kClientEndpoint, "{\"operation\":4}"), 0);
    // The callback installed by registerIpcHandler is cleared before the test ends.
    kv::KvIPC_SetMessageCallback(nullptr);
    EXPECT_EQ(kv::KvIPC_Stub1(), 0);
    EXPECT_EQ(kv::KvIPC_Stub2(), 0);
}

TEST(LibraryVersion, IsOneDotThree)
{
    const char* first = LibAppExtGetVersion();
    EXPECT_STREQ(first, "1.3");
    // A second call returns the very same pointer.
    EXPECT_EQ(LibAppExtGetVersion(), first);
    // DebugPrintf formats printf-style and writes to stdout.
    EXPECT_EQ(kvtest::CaptureStdout([] { kv::DebugPrintf("%s %d\n", "certificate", 7); }), "certificate 7\n");
}

}  // namespace
