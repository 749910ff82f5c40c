// The request dispatcher called directly: each operation's replies, malformed and traced requests.
#include <gtest/gtest.h>

#include "answer_messages.h"
#include "device_list.h"
#include "fake_environment.h"
#include "hex.h"
#include "kv_daemon.h"
#include "message_router.h"
#include "reply_recorder.h"
#include "request_dispatcher.h"
#include "trace.h"

namespace {

// Both serials are exactly twelve characters long, which is the only length that registration
// accepts.
const std::string kTerminal = "QR0000000001";
const std::string kOther = "QR0000000002";

// The reply is built by plain concatenation with no JSON escaping, so callers pass only text
// without quotes or backslashes. The member order (serial, status, response) is the order the
// replies are compared in.
std::string StatusReply(const std::string& terminal, int status, const std::string& response)
{
    return "{\"terminal Seri no\":\"" + terminal + "\",\"status\":" + std::to_string(status) + ",\"response\":\"" +
           response + "\"}";
}
// This is the one reply expected for every request that does not parse: an empty serial, status -1
// and the send-failure text.
const std::string kMalformedReply = StatusReply("", -1, "Not able to send message package.");

// The dispatcher called directly, as the router calls it; replies that reach
// "libKvExternal" are recorded.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { kv::KvIPC_BindDaemon(&daemon); }
    // The binding is cleared before the fixture's daemon member is destroyed along with the
    // fixture.
    void TearDown() override { kv::KvIPC_BindDaemon(nullptr); }

    // Runs the request; what the router printed on standard output.
    std::string Run(const std::string& text, const char* endpoint = kv::kDaemonEndpoint)
    {
        // The text must stay alive for the whole call, because only its c_str is handed to
        // OnStrMessage. When a reply has no recipient, the router prints a line on standard
        // output, and tests compare that line literally.
        return kvtest::CaptureStdout([&] { kv::OnStrMessage(daemon, endpoint, text.c_str()); });
    }
    // Registers as the library does: the daemon's own endpoint as client name.
    void RegisterLibrary(const std::string& terminals)
    {
        // The terminals argument is spliced raw into the array, so callers pass quoted,
        // comma-separated serials. An empty string registers none but still makes the daemon's
        // endpoint the client. Clearing afterwards leaves only() to see the test's own replies.
        Run("{\"operation\":1,\"terminals\":[" + terminals + "]}");
        replies.clear();
    }
    std::vector<std::string> Serials()
    {
        // The serials come in the order of daemon.devices, and the tests compare that order with
        // the order of registration.
        std::vector<std::string> out;
        for (const auto& d : daemon.devices)
            out.push_back(d->serial);
        return out;
    }

    // The environment is declared before the daemon because members are initialised in declaration
    // order and the daemon is built from env.
    std::shared_ptr<kvtest::FakeEnvironment> env = std::make_shared<kvtest::FakeEnvironment>();
    kv::KvDaemon daemon{env};
    kvtest::ReplyRecorder replies;
};

TEST_F(DispatcherTest, RegisterSetsTheClientAndAddsEachPortOnce)
{
    const std::string request = "{\"operation\":1,\"terminals\":[\"" + kTerminal + "\"],\"ports\":[\"COM3\"]}";
    // "E" becomes the client name, but a reply to it has no route, so the router prints this line
    // instead of a reply being recorded.
    EXPECT_EQ(Run(request, "E"), "KvIPC_PostMessage:: I dont know whom to send - E\n");
    EXPECT_EQ(Run(request, "E"), "KvIPC_PostMessage:: I dont know whom to send - E\n");
    // The second identical request added neither the serial nor the port again.
    EXPECT_EQ(Serials(), std::vector<std::string>{kTerminal});
    EXPECT_EQ(daemon.portNames, std::vector<std::string>{"COM3"});
    EXPECT_EQ(daemon.clientName, "E");

    // A client called "libKvExternal" gets its replies through the message callback.
    Run(request, "libKvExternal");
    // Registering a terminal and port that are already present still answers status 0, so a
    // duplicate alone is not a failure.
    EXPECT_EQ(replies.only(), "{\"status\":0}");
}

TEST_F(DispatcherTest, RegistrationRepliesNeverComeBackAsRequests)
{
    // The library's client writes the daemon's own endpoint as sender name.
    Run("{\"operation\":1,\"terminals\":[]}");
    // The default endpoint is stored as the client name, which shows that kDaemonEndpoint is
    // "KvDaemon.out".
    EXPECT_EQ(daemon.clientName, "KvDaemon.out");
    EXPECT_EQ(replies.only(), "{\"status\":0}");
    // The reply goes to "libKvExternal" rather than to the sender's endpoint, so it cannot
    // re-enter the dispatcher.
    EXPECT_EQ(replies.endpoints(), std::vector<std::string>{"libKvExternal"});
}

TEST_F(DispatcherTest, OnlyTwelveCharacterTerminalNumbersAndNamedPortsAreTaken)
{
    Run("{\"operation\":1,\"terminals\":[\"" + kTerminal +
        "\",\"QR1\",5,\"QR00000000021\",null,{},\"" + kOther + "\"],\"ports\":[1,\"\",\"COM2\",[\"COM9\"]]}");
    // "QR1" (3 characters), 5, "QR00000000021" (13 characters), null and {} are skipped. The valid
    // serials are still added, in order.
    EXPECT_EQ(Serials(), (std::vector<std::string>{kTerminal, kOther}));
    // Of the ports, only the non-empty string is kept. The number 1, "" and the nested array are
    // dropped.
    EXPECT_EQ(daemon.portNames, std::vector<std::string>{"COM2"});
    EXPECT_EQ(replies.texts().back(), "{\"status\":-1}") << "not every element was registered";
    // The escape decodes to exactly twelve characters and is still refused. Since a duplicate
    // alone answers 0, the -1 here comes from the control character.
    Run("{\"operation\":1,\"terminals\":[\"" + kOther + "\",\"QR000000000\\u0001\"]}");
    EXPECT_EQ(replies.texts().back(), "{\"status\":-1}");
    EXPECT_EQ(Serials(), (std::vector<std::string>{kTerminal, kOther}));

    Run("{\"operation\":1,\"terminals\":\"" + kTerminal + "\",\"ports\":\"COM5\"}");
    EXPECT_EQ(replies.texts().back(), "{\"status\":-1}") << "lists that are not arrays count as absent";
    EXPECT_EQ(daemon.portNames, std::vector<std::string>{"COM2"});
}

TEST_F(DispatcherTest, PortsAloneKeepTheClient)
{
    // With no terminals member the client name stays empty, so the router reports an empty
    // recipient.
    EXPECT_EQ(Run("{\"operation\":1,\"ports\":[\"COM4\"]}"), "KvIPC_PostMessage:: I dont know whom to send - \n");
    EXPECT_EQ(daemon.clientName, "");
    EXPECT_EQ(daemon.portNames, std::vector<std::string>{"COM4"});
    RegisterLibrary("");
    // A ports-only request from "Other" keeps the library as client and receives the -1 reply.
    // COM4 is not repeated, and COM6 is appended.
    Run("{\"operation\":1,\"ports\":[\"COM4\",\"COM6\"]}", "Other");
    EXPECT_EQ(replies.only(), "{\"status\":-1}");
    EXPECT_EQ(daemon.clientName, "KvDaemon.out");
    EXPECT_EQ(daemon.portNames, (std::vector<std::string>{"COM4", "COM6"}));
}

TEST_F(DispatcherTest, TerminalStatus)
{
    RegisterLibrary("\"" + kTerminal + "\"");
    Run("{\"operation\":2,\"terminal\":\"" + kTerminal + "\"}");
    Run("{\"operation\":2,\"terminal\":\"" + kOther + "\"}");
    Run("{\"operation\":2,\"terminal\":\"QRŞ\"}");
    Run("{\"operation\":2}");
    Run("{\"operation\":2,\"terminal\":12}");
    // Five requests give three replies: a missing or numeric terminal gets none. Any string serial
    // is echoed back, even the short "QRŞ", with 1 for a registered device and -1 otherwise.
    EXPECT_EQ(replies.texts(), (std::vector<std::string>{"{\"terminal\":\"" + kTerminal + "\",\"status\":1}",
                                                          "{\"terminal\":\"" + kOther + "\",\"status\":-1}",
                                                          "{\"terminal\":\"QRŞ\",\"status\":-1}"}));
}

TEST_F(DispatcherTest, DeviceCommandsThatCannotGoOut)
{
    RegisterLibrary("\"" + kTerminal + "\",\"" + kOther + "\"");
    // Only the front device is paired. The connected one is refused below as "not Registered",
    // just like an unknown serial.
    daemon.devices.front()->status = kv::kDevicePaired;
    daemon.devices.back()->status = kv::kDeviceConnected;
    const std::string paired = "\"terminal\":\"" + kTerminal + "\"";
    const std::string notSent = StatusReply(kTerminal, -1, "Not able to send message package.");
    const struct {
        const char* name;
        std::string request;
        std::string reply;
    } cases[] = {
        {"unregistered", "{\"operation\":3,\"terminal\":\"QR0000000009\",\"type\":26,\"data\":{\"lineno\":1}}",
         StatusReply("QR0000000009", -2, "Device not Registered.")},
        {"not paired", "{\"operation\":3,\"terminal\":\"" + kOther + "\",\"type\":26,\"data\":{\"lineno\":1}}",
         StatusReply(kOther, -2, "Device not Registered.")},
        {"no terminal", "{\"operation\":3,\"type\":26}", StatusReply("", -2, "Device not Registered.")},
        {"type 49", "{\"operation\":3," + paired + ",\"type\":49}", notSent},
        {"type -1", "{\"operation\":3," + paired + ",\"type\":-1}", notSent},
        {"type as text", "{\"operation\":3," + paired + ",\"type\":\"26\"}", notSent},
        {"negative timeout", "{\"operation\":3," + paired + ",\"type\":26,\"timeout\":-5,\"data\":{\"lineno\":1}}",
         notSent},
        {"fractional timeout", "{\"operation\":3," + paired + ",\"type\":26,\"timeout\":1.5,\"data\":{\"lineno\":1}}",
         notSent},
        {"no data", "{\"operation\":3," + paired + ",\"type\":26}", notSent},
        {"member missing", "{\"operation\":3," + paired + ",\"type\":26,\"data\":{}}", notSent},
        {"negative amount", "{\"operation\":3," + paired + ",\"type\":4,\"data\":{\"operation\":-1}}", notSent},
    };
    // Each case clears the recorder first, so only() checks that exactly one reply was produced
    // per request and that it went to the library.
    for (const auto& c : cases) {
        replies.clear();
        Run(c.request);
        EXPECT_EQ(replies.only(), c.reply) << c.name;
        EXPECT_EQ(replies.endpoints(), std::vector<std::string>{"libKvExternal"}) << c.name;
    }
    EXPECT_EQ(daemon.devices.front()->nextPon, 1u) << "a refused command uses no packet order number";
}

TEST_F(DispatcherTest, VersionReachesTheAskingClient)
{
    Run("{\"operation\":4}");
    EXPECT_EQ(replies.only(), "{\"version\":\"1.0.0.30\"}") << "even while no client name is registered";
    replies.clear();
    // The version request below is answered to the library even after "SomeoneElse" has taken the
    // client name.
    Run("{\"operation\":1,\"terminals\":[]}", "SomeoneElse");
    replies.clear();
    Run("{\"operation\":4}");
    EXPECT_EQ(replies.only(), "{\"version\":\"1.0.0.30\"}");
}

TEST_F(DispatcherTest, Remove)
{
    RegisterLibrary("\"" + kTerminal + "\",\"" + kOther + "\"");
    Run("{\"operation\":5}");
    Run("{\"operation\":5,\"terminals\":[\"" + kTerminal + "\",7]}");
    // A request without terminals answers -1. The numeric element 7 does not turn the second reply
    // into -1, unlike in registration.
    EXPECT_EQ(replies.texts(), (std::vector<std::string>{"{\"status\":-1}", "{\"status\":0}"}));
    EXPECT_EQ(Serials(), std::vector<std::string>{kOther});
}

TEST_F(DispatcherTest, DeviceListOfEveryStatusType)
{
    RegisterLibrary("\"QR0000000001\",\"QR0000000002\",\"QR0000000003\"");
    auto it = daemon.devices.begin();
    (*it++)->status = kv::kDevicePaired;
    (*it++)->status = kv::kDeviceConnected;
    // The range includes -1 and values past 5, to check that any integer statusType is answered
    // exactly as DeviceListJson renders it.
    for (int32_t type = -1; type <= 6; ++type) {
        replies.clear();
        Run("{\"operation\":6,\"statusType\":" + std::to_string(type) + "}");
        EXPECT_EQ(replies.only(), kv::DeviceListJson(daemon, type)) << type;
    }
    replies.clear();
    Run("{\"operation\":6,\"statusType\":4}");
    // This pins one concrete rendering, so the comparison above is not only against DeviceListJson
    // itself.
    EXPECT_EQ(replies.only(), "{\"statusType\":4,\"PAIRED\":[\"QR0000000001\"]}");
    replies.clear();
    Run("{\"operation\":6}");
    Run("{\"operation\":6,\"statusType\":\"4\"}");
    // A missing or textual statusType gets no reply at all.
    EXPECT_TRUE(replies.texts().empty());
}

TEST_F(DispatcherTest, FetchTakesTheNewestQueuedMessage)
{
    RegisterLibrary("\"" + kTerminal + "\"");
    kv::KvDevice& device = *daemon.devices.front();
    // The device gets a session before any answer is queued for it.
    device.session = kvtest::TestSession();
    Run("{\"operation\":7,\"terminal\":\"" + kTerminal + "\"}");
    Run("{\"operation\":7,\"terminal\":\"" + kOther + "\"}");
    Run("{\"operation\":7}");
    EXPECT_TRUE(replies.texts().empty()) << "an empty queue, an unknown terminal, no terminal: no reply";

    for (const uint32_t pon : {11u, 12u}) {
        auto message = kvtest::DataAnswer(kTerminal, 0xFF8E05, pon, 0xDFE105, kvtest::Hex("000000012345"));
        message.push_back(0x03);  // queued with the ETX that followed it
        // pushMessage returns 0 for each queued answer.
        ASSERT_EQ(daemon.pushMessage(message.data(), message.size()), 0);
    }
    device.status = kv::kDeviceDisconnected;  // the state is not looked at
    Run("{\"operation\":7,\"terminal\":\"" + kTerminal + "\"}");
    // The reply is built from packet 12, the later of the two pushed.
    EXPECT_EQ(replies.only(), "{\"amount\":12345,\"terminal Seri no\":\"" + kTerminal + "\",\"status\":0,\"response\":\"OK\"}");
    ASSERT_EQ(device.queue.responses.size(), 1u);
    // The fetch removed only the answer it replied with, leaving packet 11 queued.
    EXPECT_EQ(device.queue.responses.front().pon, 11);
}

TEST_F(DispatcherTest, RequestsWithoutAKnownOperationGetNoReply)
{
    for (const char* text : {"{}", "{\"operation\":8}", "{\"operation\":0}", "{\"operation\":\"3\"}",
                             "{\"operation\":3.5}", "{\"Operation\":4}"})
        Run(text);
    // Unknown, zero, textual, fractional or misspelled operations are dropped silently, unlike
    // malformed text, which is answered.
    EXPECT_TRUE(replies.texts().empty());
}

TEST_F(DispatcherTest, MalformedRequestsAreAnsweredAtOnce)
{
    // 100000 unclosed brackets nested at the top level.
    const std::string deep(100000, '[');
    const std::string deepInside = "{\"operation\":4,\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string texts[] = {
        "not json", "{\"operation\":", "", "[4]", "4", "{\"operation\":2,\"terminal\":\"\xFF\xFE\"}", deep,
        "{\"operation\":2,\"terminal\":\"QR\\u0000000000001\"}",
    };
    for (const std::string& text : texts) {
        replies.clear();
        Run(text);
        // Only 40 characters are printed, so a failure on the 100000-byte input stays readable.
        EXPECT_EQ(replies.only(), kMalformedReply) << text.substr(0, 40);
    }
    replies.clear();
    // The same depth, balanced and inside an unused member, still parses, and the version is
    // answered.
    Run(deepInside);
    EXPECT_EQ(replies.only(), "{\"version\":\"1.0.0.30\"}") << "deep nesting costs no stack";
}

TEST_F(DispatcherTest, PasswordsOfARequestAreNotTraced)
{
    testing::internal::CaptureStderr();
    Run("{\"operation\":3,\"terminal\":\"" + kTerminal +
        "\",\"type\":35,\"timeout\":9000,\"data\":{\"cashierid\":1,\"password\":\"918273\"}}");
    const std::string traced = testing::internal::GetCapturedStderr();
    // The whole data member is replaced by "***", not just the password inside it.
    EXPECT_NE(traced.find("from KvDaemon.out , str : {\"operation\":3,\"terminal\":\"" + kTerminal +
                          "\",\"type\":35,\"timeout\":9000,\"data\":\"***\"}\n"),
              std::string::npos)
        << traced;
    EXPECT_EQ(traced.find("918273"), std::string::npos);
    // kTerminal was never registered here, so the command is refused after it is traced.
    EXPECT_NE(traced.find(":OnStrMessage(): no paired device found.\n"), std::string::npos) << traced;

    // A type that is no number, and a text that does not parse.
    for (const char* text :
         {"{\"operation\":3,\"type\":\"35\",\"data\":{\"cashierid\":1,\"password\":\"918273\"}}",
          "{\"operation\":3,\"type\":35,\"data\":{\"password\":\"918273\"", "{\"old password\":918273}x",
          "{\"operation\":2,\"terminal\":\"QR1\",\"data\":{\"new password\":918273}}"}) {
        testing::internal::CaptureStderr();
        Run(text);
        const std::string hidden = testing::internal::GetCapturedStderr();
        EXPECT_EQ(hidden.find("918273"), std::string::npos) << hidden;
    }

    testing::internal::CaptureStderr();
    Run("{\"operation\":2,\"terminal\":\"" + kTerminal + "\"}");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("str : {\"operation\":2,\"terminal\":\"" + kTerminal + "\"}"),
              std::string::npos)
        << "other requests are traced as received";
}

// A request of any size costs a trace line of bounded length, marked as cut.
TEST_F(DispatcherTest, TracedRequestsAreBounded)
{
    // Ten million bytes, far above kTracedTextLimit.
    const std::string huge(10 * 1000 * 1000, 'Q');
    const struct {
        const char* name;
        std::string text;
        std::string endpoint;
    } cases[] = {
        {"a command", "{\"operation\":3,\"terminal\":\"" + huge + "\",\"type\":8}", "E"},
        {"a text that does not parse", "{\"operation\":3,\"terminal\":\"" + huge, "E"},
        {"a command with a password", "{\"operation\":3,\"terminal\":\"" + huge + "\",\"type\":35}", "E"},
        {"a long sender", "{\"operation\":2}", huge},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        Run(c.text, c.endpoint.c_str());
        const std::string traced = testing::internal::GetCapturedStderr();
        // The bound does not depend on the input size, even though a trace line may hold more than
        // one cut text.
        EXPECT_LT(traced.size(), 4 * kv::kTracedTextLimit) << c.name;
        // The marker gives the full original length, and every case is at least 10000000 bytes, so
        // its count begins with "100000".
        EXPECT_NE(traced.find("... (cut, 100000"), std::string::npos) << c.name << ": " << traced.substr(0, 300);
    }
}

}  // namespace
