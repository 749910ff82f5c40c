// Every register-command export in the families' tables: the command it
// sends with its record, wait and reply buffer; nothing sent for a terminal
// that is not paired, before the service is started, or for arguments it
// refuses; no answer is a send failure.
#include "export_cases.h"

namespace kvtest {
namespace {

int CallQuietly(int (*call)(const char*), const char* terminal)
{
    int result = 0;
    Capture([&] { result = call(terminal); });
    return result;
}

TEST_P(ExportTest, SendsItsCommand)
{
    const ExportCase& c = GetParam();
    StartWith();
    transport->replies.push_back(kOkReply);
    CallQuietly(c.call, kTerminal);
    ASSERT_GE(transport->commands.size(), 1u);
    const FakeTransport::Command& sent = transport->commands[0];
    EXPECT_EQ(sent.terminal, kTerminal);
    EXPECT_EQ(sent.type, c.type);
    EXPECT_EQ(sent.data, c.data);
    EXPECT_EQ(sent.waitMs, c.waitMs);
    EXPECT_EQ(sent.replySize, c.replySize);
}

TEST_P(ExportTest, NoAnswerIsASendFailure)
{
    const ExportCase& c = GetParam();
    StartWith();
    const int result = CallQuietly(c.call, kTerminal);
    if (c.replySize == 0)
        EXPECT_EQ(result, 0) << "posted without waiting";
    else
        EXPECT_EQ(result, KV_ERROR_SEND_FAILED);
}

// However far the command got, the failure comes back as a result, never as
// an exception through the C interface.
TEST_P(ExportTest, AFailedAllocationIsAMemoryFailure)
{
    StartWith();
    transport->failAllocationIn = "SendCommand";
    EXPECT_EQ(CallQuietly(GetParam().call, kTerminal), KV_ERROR_MEMORY);
}

TEST_P(ExportTest, NothingIsSentToATerminalThatIsNotPaired)
{
    StartWith();
    transport->Add("QR0000000002", 2);
    EXPECT_EQ(CallQuietly(GetParam().call, "QR0000000002"), KV_ERROR_DEVICE_NOT_PAIRED);
    EXPECT_EQ(CallQuietly(GetParam().call, nullptr), KV_ERROR_DEVICE_NOT_PAIRED);
    EXPECT_TRUE(transport->commands.empty());
}

TEST_P(ExportTest, NothingIsSentBeforeTheServiceIsStarted)
{
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    transport->Pair(kTerminal);
    EXPECT_EQ(CallQuietly(GetParam().call, kTerminal), KV_ERROR_SERVICE_NOT_READY);
    EXPECT_TRUE(transport->commands.empty());
}

TEST_P(RefusalTest, NothingIsSent)
{
    StartWith();
    transport->replies.push_back(kOkReply);
    EXPECT_EQ(CallQuietly(GetParam().call, kTerminal), GetParam().expected);
    EXPECT_TRUE(transport->commands.empty());
}

}  // namespace
}  // namespace kvtest
