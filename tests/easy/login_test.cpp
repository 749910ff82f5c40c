// The first register command: checks before anything is sent, the record as
// the daemon receives it, and the reply turned into its result.
#include "easy_fixture.h"

namespace {

using kvtest::Capture;
using kvtest::kTerminal;

class LoginTest : public kvtest::EasyTest {
protected:
    // Captures what the login call prints, hands it back only when the caller passed a place for
    // it, and returns the call's own result.
    int Login(const char* terminal, int id, const char* password, kvtest::Printed* printed = nullptr)
    {
        int result = 0;
        const kvtest::Printed p = Capture([&] { result = KV_login_cashier(terminal, id, password); });
        if (printed != nullptr)
            *printed = p;
        return result;
    }
};

TEST_F(LoginTest, SendsTheCashierAndTheFirstSixPasswordCharacters)
{
    StartWith();
    // The fake transport answers with the queued replies in order, one for each command sent.
    transport->replies.push_back(R"({"terminal Seri no":"QR0000000001","status":0,"response":"OK"})");
    kvtest::Printed printed;
    EXPECT_EQ(Login(kTerminal, 2, "12345678", &printed), 0);
    ASSERT_EQ(transport->commands.size(), 1u);
    const auto& sent = transport->commands[0];
    EXPECT_EQ(sent.terminal, kTerminal);
    EXPECT_EQ(sent.type, 35);
    EXPECT_EQ(sent.waitMs, 10000u);
    EXPECT_EQ(sent.replySize, 2048);
    // The eight-character password is cut to its first six, "123456", while the cashier id goes as
    // a bare number.
    EXPECT_EQ(sent.data, R"({"cashierid":2,"password":"123456"})");
    // A login's raw reply is printed on standard output, whereas a payment's goes to standard
    // error.
    EXPECT_EQ(printed.out, "Cashier login JSON RESPONSE: {\"terminal Seri no\":\"QR0000000001\",\"status\":0,"
                           "\"response\":\"OK\"}\n");
}

TEST_F(LoginTest, TheRegistersCodeComesBackNegatedWithItsMessage)
{
    StartWith();
    transport->replies.push_back(
        R"({"terminal Seri no":"QR0000000001","status":85,"response":"Bu işlem için önce kasiyer girişi yapılmalıdır."})");
    // The register's positive status 85 becomes the result -85, and the reply's "response" text
    // becomes the terminal's last error.
    EXPECT_EQ(Login(kTerminal, 1, "1234"), -85);
    EXPECT_STREQ(KV_get_last_error(kTerminal), "Bu işlem için önce kasiyer girişi yapılmalıdır.");
}

TEST_F(LoginTest, NoReplyIsASendFailure)
{
    StartWith();
    // With no reply queued the send fails; a reply whose status is already negative (-2) yields
    // KV_DEVICE_NOT_REGISTERED instead of a negated code.
    EXPECT_EQ(Login(kTerminal, 1, "1234"), KV_ERROR_SEND_FAILED);
    transport->replies.push_back(R"({"terminal Seri no":"QR0000000001","status":-2,"response":"yok"})");
    EXPECT_EQ(Login(kTerminal, 1, "1234"), KV_DEVICE_NOT_REGISTERED);
}

TEST_F(LoginTest, NothingIsSentForAnUnpairedTerminalOrANullPassword)
{
    StartWith();
    // A terminal that was added but not paired and a null terminal are both refused as not paired,
    // and a null password gives -1; none of the three reaches the transport.
    transport->Add("QR0000000002", 2);
    EXPECT_EQ(Login("QR0000000002", 1, "1234"), KV_ERROR_DEVICE_NOT_PAIRED);
    EXPECT_EQ(Login(nullptr, 1, "1234"), KV_ERROR_DEVICE_NOT_PAIRED);
    EXPECT_EQ(Login(kTerminal, 1, nullptr), -1);
    EXPECT_TRUE(transport->commands.empty());
}

}  // namespace
