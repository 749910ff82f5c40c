// KV_External_SendCommand over a scripted router: the request it builds, the
// waits it asks for, what it makes of the reply, and what it refuses.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <vector>

#include "command_data.h"
#include "command_request.h"
#include "command_table.h"
#include "fake_router.h"
#include "hex.h"

namespace {

using kv::CommandType;
using kv::ToUnderlying;

// Appears verbatim as "terminal" in every expected request text below.
constexpr const char* kTerminal = "QR0000000001";

// Writes a value as compact JSON so that two values can be compared as text, member order
// included.
template <typename Value>
std::string Json(const Value& value)
{
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    value.Accept(writer);
    return {out.GetString(), out.GetSize()};
}

// The result of one call, with what it printed on each stream.
struct Sent {
    int result;
    std::string out;  // standard output
    std::string err;  // standard error
};

class SendCommandTest : public ::testing::Test {
protected:
    // The stdout capture encloses the stderr capture, so one call fills both strings. The default
    // wait of 10000 is why the expected texts carry "timeout":9000.
    Sent Send(int type, const void* record, char* reply, int replySize, uint32_t wait = 10000,
              const char* terminal = kTerminal)
    {
        Sent s{};
        s.out = kvtest::CaptureStdout([&] {
            s.err = kvtest::CaptureStderr(
                [&] { s.result = kv::SendCommand(router.port(), terminal, type, record, reply, replySize, wait); });
        });
        return s;
    }

    // Records each request it receives; a test sets or resets reply before sending.
    kvtest::FakeRouter router;
    // 2048 bytes of 'X', so any byte the call writes, zeroes or leaves alone can be told apart
    // afterwards.
    std::vector<char> buffer = std::vector<char>(2048, 'X');
};

TEST(CommandWait, EffectiveWaitIsTenSecondsAtLeast)
{
    // Up to 10000 ms the wait is raised to ten seconds, giving timeout 9000 and 10 tries. Above
    // that, timeout is wait − 1000 and tries is wait / 1000: 10999 gives 9999 and 10, 11000 gives
    // 10000 and 11, and UINT32_MAX gives 4294967 tries.
    const struct {
        uint32_t wait;
        uint32_t timeout;
        int32_t tries;
    } cases[] = {
        {0, 9000, 10},         {5000, 9000, 10},           {9999, 9000, 10},
        {10000, 9000, 10},     {10999, 9999, 10},          {11000, 10000, 11},
        {120000, 119000, 120}, {UINT32_MAX, UINT32_MAX - 1000, 4294967},
    };
    for (const auto& c : cases) {
        const kv::CommandWait w = kv::CommandWaitFor(c.wait);
        EXPECT_EQ(w.timeout, c.timeout) << c.wait;
        EXPECT_EQ(w.tries, c.tries) << c.wait;
    }
}

TEST_F(SendCommandTest, RequestCarriesTheDaemonsWaitAndPollsForTheRest)
{
    router.reply = "{\"status\":0}";
    for (const uint32_t wait : {0u, 9999u, 10000u, 120000u}) {
        const kv::CommandWait w = kv::CommandWaitFor(wait);
        // A fresh router for each wait, so calls()[0] is that wait's only request.
        kvtest::FakeRouter r;
        r.reply = "{\"status\":0}";
        char reply[64];
        kv::SendCommand(r.port(), kTerminal, ToUnderlying(CommandType::OpenReceipt), nullptr, reply, sizeof reply,
                        wait);
        ASSERT_EQ(r.calls().size(), 1u);
        EXPECT_EQ(r.calls()[0].endpoint, "KvDaemon.out");
        // The router is asked to poll w.tries times, while the request's "timeout" carries
        // w.timeout for the daemon.
        EXPECT_EQ(r.calls()[0].tries, w.tries) << wait;
        EXPECT_EQ(r.calls()[0].text, "{\"operation\":3,\"terminal\":\"QR0000000001\",\"type\":8,\"timeout\":" +
                                         std::to_string(w.timeout) + "}")
            << wait;
    }
}

// The request's "data" is the record's object, for every type; a type without
// members gets {} for any record and no "data" without one.
TEST_F(SendCommandTest, DataOfEveryTypeComesFromItsRecord)
{
    // Cycling letters A–Z fill every byte, so text and number fields all hold non-zero content for
    // each type.
    command_args record;
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (std::size_t i = 0; i < sizeof record; ++i)
        bytes[i] = static_cast<unsigned char>('A' + i % 26);
    // Kept within the 30 items one command carries; 31 is refused.
    record.receipt_items.item_count = 2;

    for (uint32_t type = 0; type < kv::kCommandTypeCount; ++type) {
        kvtest::FakeRouter r;
        // No reply buffer, so the request is only posted and the reply is not read.
        kv::SendCommand(r.port(), kTerminal, static_cast<int>(type), &record, nullptr, 0, 10000);
        ASSERT_EQ(r.calls().size(), 1u) << type;
        rapidjson::Document request;
        request.Parse(r.calls()[0].text.c_str());
        ASSERT_TRUE(request.IsObject()) << r.calls()[0].text;
        kv::JsonDocument expected;
        kv::JsonValue data;
        // The expected "data" is built from the same record by WriteCommandData and compared as
        // JSON text.
        ASSERT_EQ(kv::WriteCommandData(type, &record, data, expected.GetAllocator()), kv::CommandDataResult::Written);
        ASSERT_TRUE(request.HasMember("data")) << type;
        EXPECT_EQ(Json(request["data"]), Json(data)) << "type " << type;
        EXPECT_EQ(request["type"].GetInt(), static_cast<int>(type));
    }
}

TEST_F(SendCommandTest, KnownRequestTexts)
{
    // Zero-initialised, so plu is written as 0 in the expected texts.
    sale_item_args item{};
    kv::PutRecordText(item.descr, "ELMA");
    item.qty = 10000;
    item.price = 150;
    item.section = 1;
    receipt_items_args list{};
    list.item_count = 2;
    list.items[0] = item;
    list.items[1] = item;
    // The quotes must come out escaped in the request.
    kv::PutRecordText(list.items[1].descr, "ARMUT \"taze\"");
    // A one-byte record for a type without members gives "data":{}, while a null record gives no
    // "data" at all.
    const char empty[1] = {};

    const struct {
        int type;
        const void* record;
        std::string text;
    } cases[] = {
        {ToUnderlying(CommandType::OpenReceipt), nullptr,
         R"({"operation":3,"terminal":"QR0000000001","type":8,"timeout":9000})"},
        {ToUnderlying(CommandType::VoidReceipt), empty,
         R"({"operation":3,"terminal":"QR0000000001","type":3,"timeout":9000,"data":{}})"},
        {ToUnderlying(CommandType::SellItem), &item,
         R"({"operation":3,"terminal":"QR0000000001","type":0,"timeout":9000,)"
         R"("data":{"descr":"ELMA","qty":10000,"price":150,"section":1,"plu":0}})"},
        {ToUnderlying(CommandType::SellItemList), &list,
         R"({"operation":3,"terminal":"QR0000000001","type":7,"timeout":9000,"data":{"item count":2,)"
         R"("0":{"descr":"ELMA","qty":10000,"price":150,"section":1,"plu":0},)"
         R"("1":{"descr":"ARMUT \"taze\"","qty":10000,"price":150,"section":1,"plu":0}}})"},
    };
    for (const auto& c : cases) {
        kvtest::FakeRouter r;
        // A wait of 0 is raised to ten seconds, hence "timeout":9000.
        kv::SendCommand(r.port(), kTerminal, c.type, c.record, nullptr, 0, 0);
        EXPECT_EQ(r.only(), c.text) << c.type;
    }
}

TEST_F(SendCommandTest, ReplyIsCopiedAndTheRestOfTheBufferZeroed)
{
    // The 'a' padding brings the reply to exactly 180 bytes, counting the closing quote and brace.
    std::string reply = R"({"terminal Seri no":"QR0000000001","status":0,"response":")";
    reply += std::string(180 - reply.size() - 2, 'a') + "\"}";
    ASSERT_EQ(reply.size(), 180u);
    router.reply = reply;
    const Sent s =
        Send(ToUnderlying(CommandType::OpenReceipt), nullptr, buffer.data(), static_cast<int>(buffer.size()));
    // A status of 0 makes the result the number of bytes copied, which is also printed on stdout
    // as the COUNT line.
    EXPECT_EQ(s.result, 180);
    EXPECT_EQ(s.out, "COUNT 180\n");
    EXPECT_EQ(std::string(buffer.data()), reply);
    // Every byte from 180 to the end of the 2048 is zero; this includes the terminator.
    EXPECT_TRUE(std::all_of(buffer.begin() + 180, buffer.end(), [](char c) { return c == 0; }));
    // The trace shows the serialized request first and the returned value last.
    EXPECT_EQ(s.err,
              "DEBUG: libKvExternal:854:KV_External_SendCommand(): Serialized data : "
              R"({"operation":3,"terminal":"QR0000000001","type":8,"timeout":9000})"
              " \nDEBUG: libKvExternal:882:KV_External_SendCommand(): Return 180\n");
}

TEST_F(SendCommandTest, OnlyANegativeStatusBecomesTheResult)
{
    // Used as a marker: such cases expect the reply's own length, so {"status":0}, which is 12
    // bytes, returns 12.
    constexpr int kLength = 0;  // the result is the number of bytes copied
    const struct {
        std::string reply;
        int result;
    } cases[] = {
        {R"({"status":-1,"response":"x"})", -1},
        {R"({"status":-2})", -2},
        {R"({"a":1,"status":-4})", -4},
        {R"({"status":0})", kLength},
        {R"({"status":9})", kLength},      // busy: the register's code, not a failure here
        {R"({"status":3})", kLength},      // authentication failed: told by "status", not the result
        {R"({"status":"-2"})", kLength},   // not an integer
        {R"({"status":-2.5})", kLength},   // not an integer
        {R"({"code":-2})", kLength},       // no "status"
        {R"([-2])", kLength},              // not an object
        {R"(-2)", kLength},
    };
    for (const auto& c : cases) {
        router.reply = c.reply;
        const int expected = c.result == kLength ? static_cast<int>(c.reply.size()) : c.result;
        const Sent s =
            Send(ToUnderlying(CommandType::OpenReceipt), nullptr, buffer.data(), static_cast<int>(buffer.size()));
        EXPECT_EQ(s.result, expected) << c.reply;
        EXPECT_EQ(std::string(buffer.data()), c.reply);
        // The whole reply fits in the buffer, so nothing here may be reported as a parse error.
        EXPECT_EQ(s.err.find("parse error"), std::string::npos) << c.reply;
        EXPECT_NE(s.err.find("Return " + std::to_string(expected) + "\n"), std::string::npos) << s.err;
    }
}

TEST_F(SendCommandTest, ReplyLongerThanTheBufferIsCutAndTerminated)
{
    router.reply = R"({"terminal Seri no":"QR0000000001","status":0,"response":""})";
    // One byte more than replySize, so the test can see whether anything is written past the 16
    // bytes it allows.
    std::vector<char> small(17, 'X');
    const Sent s = Send(ToUnderlying(CommandType::OpenReceipt), nullptr, small.data(), 16);
    // 16 bytes leave 15 for text and one for the terminator. The 15-byte prefix is not valid JSON,
    // so the trace reports a parse error and the result is the copy's length.
    EXPECT_EQ(s.result, 15);
    EXPECT_EQ(std::string(small.data()), router.reply->substr(0, 15));
    EXPECT_EQ(small[15], '\0');
    EXPECT_EQ(small[16], 'X') << "nothing past replySize";
    EXPECT_NE(s.err.find("DEBUG: libKvExternal:876:KV_External_SendCommand(): json string has parse error \n"),
              std::string::npos);
    EXPECT_NE(s.err.find("Return 15\n"), std::string::npos);
}

// The result comes from the whole reply: a failure is never reported as the
// number of bytes that happened to fit.
TEST_F(SendCommandTest, FailureStaysAFailureWhateverTheBufferSize)
{
    const std::string notPaired = R"({"terminal Seri no":"QR0000000001","status":-2,"response":"Device not Registered."})";
    const std::string longFailure =
        R"({"terminal Seri no":"QR0000000001","status":-1,"response":")" + std::string(4200, 'a') + "\"}";
    const std::string success = R"({"terminal Seri no":"QR0000000001","status":0,"response":"OK"})";
    const struct {
        const std::string& reply;
        int replySize;
        int result;
    } cases[] = {
        {notPaired, 16, -2}, {notPaired, 1, -2}, {notPaired, 2048, -2},
        {longFailure, 4096, -1}, {longFailure, 1, -1},
        {success, 16, 15}, {success, 1, 0},
    };
    for (const auto& c : cases) {
        router.reply = c.reply;
        std::vector<char> reply(static_cast<std::size_t>(c.replySize), 'X');
        const Sent s = Send(ToUnderlying(CommandType::OpenReceipt), nullptr, reply.data(), c.replySize);
        EXPECT_EQ(s.result, c.result) << c.reply.substr(0, 60) << " in " << c.replySize;
        // replySize − 1 bytes are copied; at size 1 the buffer holds only the terminator.
        EXPECT_EQ(std::string(reply.data()), c.reply.substr(0, static_cast<std::size_t>(c.replySize) - 1))
            << "only the copy is cut";
    }
}

// A cut never splits a character: "ş" (C5 9F) would straddle the last byte.
TEST_F(SendCommandTest, CutFallsOnACharacterBoundary)
{
    // The 15 bytes `{"response":"ab` come first, then C5 9F at 15 and 16. Size 17 would leave room
    // for 16 bytes, splitting the pair, so the copy falls back to 15; at 18 both bytes fit, giving
    // 17.
    router.reply = "{\"response\":\"ab\xC5\x9F\"}";
    for (const auto& [size, copied] : std::vector<std::pair<int, int>>{{16, 15}, {17, 15}, {18, 17}, {1, 0}}) {
        std::vector<char> reply(static_cast<std::size_t>(size), 'X');
        const Sent s = Send(ToUnderlying(CommandType::OpenReceipt), nullptr, reply.data(), size);
        EXPECT_EQ(s.result, copied) << size;
        EXPECT_EQ(std::string(reply.data()), router.reply->substr(0, static_cast<std::size_t>(copied))) << size;
    }
}

TEST_F(SendCommandTest, NoReplyGivesMinusOneAndAZeroedBuffer)
{
    // With reply empty, the router answers nothing.
    router.reply.reset();
    const Sent s =
        Send(ToUnderlying(CommandType::OpenReceipt), nullptr, buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(s.result, -1);
    // The whole buffer is zeroed, not just its first byte.
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 0; }));
    EXPECT_EQ(s.out, "") << "no COUNT line";
    EXPECT_NE(s.err.find("Return -1\n"), std::string::npos);
}

TEST_F(SendCommandTest, WithoutAReplyBufferTheTextIsPostedAndZeroReturned)
{
    // The -2 status is never read, because no reply buffer was given.
    router.reply = R"({"status":-2})";
    datetime_args when{.date = 10324, .time = 1230};
    const Sent s = Send(ToUnderlying(CommandType::SetDateTime), &when, nullptr, 0);
    EXPECT_EQ(s.result, 0);
    ASSERT_EQ(router.calls().size(), 1u);
    // kPosted marks a request sent without waiting for the answer.
    EXPECT_EQ(router.calls()[0].tries, kvtest::FakeRouter::kPosted);
    EXPECT_EQ(router.calls()[0].endpoint, "KvDaemon.out");
    EXPECT_EQ(router.calls()[0].text,
              R"({"operation":3,"terminal":"QR0000000001","type":22,"timeout":9000,"data":{"date":10324,"time":1230}})");
    EXPECT_NE(s.err.find("Return 0\n"), std::string::npos);
}

// Refused calls send nothing, write nothing and trace nothing.
TEST_F(SendCommandTest, RefusalsSendAndTouchNothing)
{
    // Each case breaks one precondition: a type outside the table, a null terminal, a missing
    // record for a type with members, an item count outside 0–30, or a reply size below 1.
    const sale_item_args item{};
    receipt_items_args list{};
    const struct {
        const char* what;
        const char* terminal;
        int type;
        const void* record;
        int replySize;
        int32_t itemCount;
    } cases[] = {
        {"type 49", kTerminal, 49, &item, 2048, 0},
        {"type -1", kTerminal, -1, &item, 2048, 0},
        {"type INT_MIN", kTerminal, INT_MIN, &item, 2048, 0},
        {"null terminal", nullptr, ToUnderlying(CommandType::OpenReceipt), nullptr, 2048, 0},
        {"type with members, no record", kTerminal, ToUnderlying(CommandType::SellItem), nullptr, 2048, 0},
        {"item count 31", kTerminal, ToUnderlying(CommandType::SellItemList), &list, 2048, 31},
        {"item count -1", kTerminal, ToUnderlying(CommandType::SellItemList), &list, 2048, -1},
        {"reply size 0", kTerminal, ToUnderlying(CommandType::OpenReceipt), nullptr, 0, 0},
        {"reply size -1", kTerminal, ToUnderlying(CommandType::OpenReceipt), nullptr, -1, 0},
    };
    for (const auto& c : cases) {
        // Only the SellItemList cases read the count.
        list.item_count = c.itemCount;
        const Sent s = Send(c.type, c.record, buffer.data(), c.replySize, 10000, c.terminal);
        EXPECT_EQ(s.result, -1) << c.what;
        EXPECT_EQ(s.err, "") << c.what;
        EXPECT_EQ(s.out, "") << c.what;
        // Even with replySize -1 the buffer keeps every 'X'.
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 'X'; })) << c.what;
    }
    // None of the cases reached the router.
    EXPECT_TRUE(router.calls().empty());
}

// However long the request, its trace line is bounded; the daemon gets it whole.
TEST_F(SendCommandTest, TracedRequestIsBounded)
{
    // The request grows beyond 100000 bytes; its trace stays under 2000 bytes and ends with the
    // full size that was sent.
    const std::string terminal(100000, 'Q');
    router.reply = R"({"status":0})";
    const Sent s = Send(ToUnderlying(CommandType::OpenReceipt), nullptr, buffer.data(), static_cast<int>(buffer.size()),
                        10000, terminal.c_str());
    EXPECT_LT(s.err.size(), 2000u);
    EXPECT_NE(s.err.find("... (cut, " + std::to_string(router.calls().back().text.size()) + " bytes) \n"),
              std::string::npos)
        << s.err.substr(0, 200);
    EXPECT_NE(router.calls().back().text.find(terminal), std::string::npos);
}

// The daemon gets the password; the trace line shows "***" in its place.
TEST_F(SendCommandTest, PasswordsStayOutOfTheTrace)
{
    cashier_login_args login{.cashierid = 1, .password = {}};
    // The request still carries exactly "123456", so the password is read no further than its
    // 6-byte field.
    std::memcpy(login.password, "123456", 6);  // fills the field: no terminator
    admin_login_args admin{.password = 4321};
    router.reply = R"({"status":0})";
    const Sent s =
        Send(ToUnderlying(CommandType::CashierLogin), &login, buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(router.calls().back().text,
              R"({"operation":3,"terminal":"QR0000000001","type":35,"timeout":9000,)"
              R"("data":{"cashierid":1,"password":"123456"}})");
    EXPECT_EQ(s.err.find("123456"), std::string::npos) << s.err;
    // The whole "data" object is replaced by "***" in the trace, not only the password.
    EXPECT_NE(s.err.find(R"("type":35,"timeout":9000,"data":"***"} )"), std::string::npos) << s.err;
    const Sent a = Send(ToUnderlying(CommandType::AdminLogin), &admin, buffer.data(), static_cast<int>(buffer.size()));
    // The numeric admin password is masked the same way.
    EXPECT_EQ(a.err.find("4321"), std::string::npos) << a.err;
}

}  // namespace
