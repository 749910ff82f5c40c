// Cashiers, log-ins and the date: the records sent, the checks before
// anything is sent, and the replies read into the caller's records.
#include <cstring>

#include "export_cases.h"
#include "hex.h"

namespace {

using kvtest::Capture;
using kvtest::ExportTest;
using kvtest::kOkReply;
using kvtest::kTerminal;
using kvtest::RefusalTest;

// Gives the table rows below somewhere to send a reply; the refusal rows pass nullptr instead
// where a missing record is the case tested.
TCashierInfo cashier;

// 10 December 2026 14:05:59 UTC.
constexpr uint32_t kDecemberTenth = 1796911559;

// Each row gives the call and the command type and data it must send. LoginCashier shows a
// password cut to its first six characters, and SetCashier sends isactive as given.
const kvtest::ExportCase kCashierExports[] = {
    {"SetDatetime",
     [](const char* t) {
         // Fixing the zone to UTC makes the sent day 101226 and time 1405 whatever the machine's
         // zone. The local-zone case is TheDateIsSentAsItsLocalDayAndTime.
         const kvtest::ScopedTimeZone utc("UTC");
         return KV_set_datetime(t, kDecemberTenth);
     },
     kv::CommandType::SetDateTime, R"({"date":101226,"time":1405})", 10000, 0},
    // The name is cut to 16 bytes, before the İ that would not fit whole.
    {"SetCashier", [](const char* t) { return KV_set_cashier(t, 3, "AYŞE HANIM KASİYER", "1234", 1); },
     kv::CommandType::DefineCashier, R"({"cashierId":3,"descr":"AYŞE HANIM KAS","password":"1234","isactive":1})"},
    {"SetCashierWithoutName", [](const char* t) { return KV_set_cashier(t, 3, nullptr, "1234", 2); },
     kv::CommandType::DefineCashier, R"({"cashierId":3,"descr":"","password":"1234","isactive":2})"},
    {"GetCashier", [](const char* t) { return KV_get_cashier(t, 2, &cashier); }, kv::CommandType::ReadCashier,
     R"({"cashierid":2})"},
    {"GetActiveCashier", [](const char* t) { return KV_get_active_cashier(t, &cashier); }, kv::CommandType::DataQuery,
     R"({"index":22,"param1":0,"param2":0,"param3":0,"param4":0})"},
    {"LoginCashier", [](const char* t) { return KV_login_cashier(t, 2, "12345678"); }, kv::CommandType::CashierLogin,
     R"({"cashierid":2,"password":"123456"})"},
    {"LoginAdmin", [](const char* t) { return KV_login_admin(t, 4321); }, kv::CommandType::AdminLogin,
     R"({"password":4321})"},
};
KV_EXPORT_CASES(Cashier, kCashierExports);

// Each call is refused before anything is sent. A cashier password must be four characters, so
// three, five and none are all refused; negative ids and missing records give -1, and text that is
// not UTF-8 gives KV_ERROR_JSON_PARSE.
const kvtest::RefusalCase kCashierRefusals[] = {
    {"PasswordOfThree", [](const char* t) { return KV_set_cashier(t, 1, "A", "123", 1); },
     KV_ERROR_SET_CASHIER_PASSWORD_LENGTH},
    {"PasswordOfFive", [](const char* t) { return KV_set_cashier(t, 1, "A", "12345", 1); },
     KV_ERROR_SET_CASHIER_PASSWORD_LENGTH},
    {"NoPassword", [](const char* t) { return KV_set_cashier(t, 1, "A", nullptr, 1); },
     KV_ERROR_SET_CASHIER_PASSWORD_LENGTH},
    {"NegativeCashierToSet", [](const char* t) { return KV_set_cashier(t, -1, "A", "1234", 1); }, -1},
    {"NegativeCashierToRead", [](const char* t) { return KV_get_cashier(t, -2, &cashier); }, -1},
    {"NoCashierRecord", [](const char* t) { return KV_get_cashier(t, 2, nullptr); }, -1},
    {"NoActiveCashierRecord", [](const char* t) { return KV_get_active_cashier(t, nullptr); }, -1},
    {"LoginWithoutPassword", [](const char* t) { return KV_login_cashier(t, 1, nullptr); }, -1},
    {"LoginOfNegativeCashier", [](const char* t) { return KV_login_cashier(t, -1, "1234"); }, -1},
    {"NameNotUtf8", [](const char* t) { return KV_set_cashier(t, 1, "\xDD" "LKER", "1234", 1); }, KV_ERROR_JSON_PARSE},
    {"LoginPasswordNotUtf8", [](const char* t) { return KV_login_cashier(t, 1, "12\xFF"); }, KV_ERROR_JSON_PARSE},
};
KV_REFUSAL_CASES(Cashier, kCashierRefusals);

// A cashier reply carrying the password 4321.
constexpr const char* kCashierReply = R"({"cashierId":2,"descr":"AYŞE","password":"4321","isactive":1,)"
                                      R"("terminal Seri no":"QR0000000001","status":0,"response":"OK"})";
// The same reply with the password's value shown as "***", the form in which it must be printed.
constexpr const char* kCashierReplyShown = R"({"cashierId":2,"descr":"AYŞE","password":"***","isactive":1,)"
                                           R"("terminal Seri no":"QR0000000001","status":0,"response":"OK"})";
// A refusal with status 85; a log-in passes it back as -85.
constexpr const char* kLoginFirst = R"({"terminal Seri no":"QR0000000001","status":85,)"
                                    R"("response":"Bu işlem için önce kasiyer girişi yapılmalıdır."})";

class CashierTest : public kvtest::EasyTest {
protected:
    CashierTest()
    {
        StartWith();
        // Filling the record with 0x5A bytes first shows which fields a call writes, and lets
        // AllZero prove that a refusal cleared it.
        std::memset(&info, 0x5A, sizeof info);
    }
    TCashierInfo info;
};

TEST_F(CashierTest, ACashierIsReadIntoAllFourFields)
{
    transport->replies.push_back(kCashierReply);
    kvtest::Printed printed;
    int result = -9;
    printed = Capture([&] { result = KV_get_cashier(kTerminal, 2, &info); });
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(info.descr, "AYŞE");
    EXPECT_EQ(info.id, 2);
    // The password is compared over its four bytes, not as a terminated string.
    EXPECT_EQ(std::string(info.password, 4), "4321");
    // isactive 1 in the reply is read as CASHIER_STATUS_ACTIVE.
    EXPECT_EQ(info.status, CASHIER_STATUS_ACTIVE);
    EXPECT_EQ(printed.out, std::string("KV_get_cashier JSON RESPONSE: ") + kCashierReplyShown + "\n");
}

// The reply is printed as it came, but for the password's value.
TEST_F(CashierTest, NoReadingOfACashierPrintsThePassword)
{
    transport->replies.push_back(kCashierReply);
    kvtest::Printed printed = Capture([&] { EXPECT_EQ(KV_get_cashier(kTerminal, 2, &info), 0); });
    EXPECT_EQ(printed.out.find("4321"), std::string::npos) << printed.out;
    EXPECT_EQ(printed.err.find("4321"), std::string::npos) << printed.err;

    // KV_get_active_cashier first sends data query 22, whose value names the cashier, then reads
    // that cashier. Both replies are printed in order, and the second is masked.
    constexpr const char* kActive = R"({"index":22,"value":2,"status":0,"response":"OK"})";
    transport->replies.push_back(kActive);
    transport->replies.push_back(kCashierReply);
    printed = Capture([&] { EXPECT_EQ(KV_get_active_cashier(kTerminal, &info), 0); });
    EXPECT_EQ(printed.out, std::string("KV_get_active_cashier JSON RESPONSE: ") + kActive +
                               "\nKV_get_cashier JSON RESPONSE: " + kCashierReplyShown + "\n");
    EXPECT_EQ(std::string(info.password, 4), "4321") << "the caller still gets it";
}

TEST_F(CashierTest, ARefusalLeavesTheRecordZeroAndItsTextAsTheLastError)
{
    transport->replies.push_back(kLoginFirst);
    Capture([&] { EXPECT_EQ(KV_get_cashier(kTerminal, 2, &info), -1); });
    EXPECT_TRUE(kvtest::AllZero(info));
    // The refusal's response text becomes the terminal's last error.
    EXPECT_STREQ(KV_get_last_error(kTerminal), "Bu işlem için önce kasiyer girişi yapılmalıdır.");
}

TEST_F(CashierTest, TheActiveCashierIsReadWithASecondCommand)
{
    // The query's value 2 becomes the cashierid of the second command.
    transport->replies.push_back(R"({"index":22,"value":2,"terminal Seri no":"QR0000000001","status":0,"response":"OK"})");
    transport->replies.push_back(kCashierReply);
    Capture([&] { EXPECT_EQ(KV_get_active_cashier(kTerminal, &info), 0); });
    ASSERT_EQ(transport->commands.size(), 2u);
    EXPECT_EQ(transport->commands[1].type, kv::CommandType::ReadCashier);
    EXPECT_EQ(transport->commands[1].data, R"({"cashierid":2})");
    EXPECT_STREQ(info.descr, "AYŞE");
}

TEST_F(CashierTest, AFailedActiveCashierQuerySendsNothingMoreAndLeavesTheRecordZero)
{
    transport->replies.push_back(kLoginFirst);
    Capture([&] { EXPECT_EQ(KV_get_active_cashier(kTerminal, &info), -1); });
    // Only the query was sent; no cashier read followed the refusal.
    EXPECT_EQ(transport->commands.size(), 1u);
    EXPECT_TRUE(kvtest::AllZero(info));
}

TEST_F(CashierTest, LogInsPassTheRegistersCodeOnAndReadEvenAnEmptyAnswer)
{
    // A log-in returns the status negated, so 85 gives -85. An empty answer gives 1 for both
    // log-ins but -1 for KV_set_cashier, and status -2 maps to KV_DEVICE_NOT_REGISTERED.
    transport->replies.push_back(kLoginFirst);
    Capture([] { EXPECT_EQ(KV_login_cashier(kTerminal, 1, "1234"), -85); });
    transport->replies.push_back(kvtest::kEmptyReply);
    Capture([] { EXPECT_EQ(KV_login_cashier(kTerminal, 1, "1234"), 1); });
    transport->replies.push_back(kvtest::kEmptyReply);
    Capture([] { EXPECT_EQ(KV_login_admin(kTerminal, 1), 1); });
    transport->replies.push_back(kvtest::kEmptyReply);
    Capture([] { EXPECT_EQ(KV_set_cashier(kTerminal, 1, "A", "1234", 1), -1); });
    transport->replies.push_back(R"({"terminal Seri no":"QR0000000001","status":-2,"response":"yok"})");
    Capture([] { EXPECT_EQ(KV_login_cashier(kTerminal, 1, "1234"), KV_DEVICE_NOT_REGISTERED); });
}

TEST_F(CashierTest, TheDateIsSentAsItsLocalDayAndTime)
{
    // At UTC+3, 14:05 UTC becomes 17:05 local, hence time 1705.
    const kvtest::ScopedTimeZone istanbul("Europe/Istanbul");  // UTC+3
    kvtest::Printed printed = Capture([] { EXPECT_EQ(KV_set_datetime(kTerminal, kDecemberTenth), 0); });
    ASSERT_EQ(transport->commands.size(), 1u);
    EXPECT_EQ(transport->commands[0].data, R"({"date":101226,"time":1705})");
    // Setting the date prints nothing to stdout.
    EXPECT_EQ(printed.out, "") << "no answer to print";
}

}  // namespace
