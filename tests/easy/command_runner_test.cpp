// The command runner on rows of its own: checks in order, the filler's
// refusals, the wait and reply buffer of a row, where the raw reply is
// printed, when the caller's record is cleared and what a parser failure
// gives.
#include <cstring>
#include <limits>

#include "command_runner.h"
#include "export_cases.h"
#include "reply_records.h"

namespace {

using namespace kv::easy;
using kvtest::Capture;
using kvtest::kOkReply;
using kvtest::kTerminal;

// The input that both the rows' checks and their fillers read.
struct In {
    const char* text;
    int number;
};

// Two checks and a filler. A text over four bytes, or a null one, gives -1111; a number equal to 7
// gives -1222; PutId refuses a negative id.
constexpr Command<In, read_vat_args> kRecorded{
    .shape = {.label = "Recorded", .type = kv::CommandType::ReadVat},
    .checks = {{TextOver<&In::text, 4>, -1111}, {[](const In& in) { return in.number == 7; }, -1222}},
    .fill = [](const In& in, read_vat_args& r) { return PutId(in.number, r.vatid); },
};

// The VAT reply's rate into an int, the caller's record cleared as the row says.
template <Clear When, ParseFailure Failure = ParseFailure::Generic>
constexpr Command<In, read_vat_args, vat_reply, int32_t> kParsed{
    .shape = {.label = "Parsed",
              .type = kv::CommandType::ReadVat,
              .reply = ReplyMode::Parsed,
              .replySize = 777,
              .wait = Wait::Payment,
              .print = RawReply::Stderr,
              .clear = When,
              .onParseFailure = Failure},
    .fill = [](const In& in, read_vat_args& r) { return PutId(in.number, r.vatid); },
    .deliver =
        [](const char*, const vat_reply& v, int32_t& out) {
            // The parsed reply's rate goes into the caller's int, and 0 becomes the call's result.
            out = v.vatRate;
            return 0;
        },
};

// A data query of kind 22 whose parsed reply is copied whole into the caller's record; its test
// checks that stdout begins with the query's JSON.
constexpr DataQuery<active_cashier_reply, active_cashier_reply> kQuery{
    .shape = {.label = "Query", .type = kv::CommandType::DataQuery, .reply = ReplyMode::Parsed, .queryKind = 22,
              .print = RawReply::StdoutShort},
    .deliver = CopyWhole<active_cashier_reply>,
};

constexpr const char* kVatReply = R"({"vatId":1,"vatRate":1800,"terminal Seri no":"QR0000000001","status":0,"response":"OK"})";
constexpr const char* kRefused = R"({"terminal Seri no":"QR0000000001","status":43,"response":"KDV tanımlı değil"})";

class RunnerTest : public kvtest::EasyTest {
protected:
    RunnerTest() { StartWith(); }

    template <typename Row, typename... Out>
    int RunQuietly(const Row& row, In in, Out*... out)
    {
        int result = 0;
        // The output is kept in printed so that each test can check it after the run.
        printed = Capture([&] { result = RunCommand(row, kTerminal, in, out...); });
        return result;
    }

    kvtest::Printed printed;
};

TEST_F(RunnerTest, ChecksRunInOrderAndTheFirstThatHoldsIsTheResult)
{
    // "LONGER" is six bytes, over four, and a null text also trips the first check, so the second
    // check is never reached.
    EXPECT_EQ(RunQuietly(kRecorded, {"LONGER", 7}), -1111);
    EXPECT_EQ(RunQuietly(kRecorded, {nullptr, 1}), -1111);
    EXPECT_EQ(RunQuietly(kRecorded, {"OK", 7}), -1222);
    // -3 passes both checks, but PutId refuses a negative id, so the call gives -1 and nothing is
    // sent.
    EXPECT_EQ(RunQuietly(kRecorded, {"OK", -3}), -1) << "refused by the filler";
    EXPECT_TRUE(transport->commands.empty());
}

TEST_F(RunnerTest, ARecordedReplyIsPrintedAndRecorded)
{
    transport->replies.push_back(kRefused);
    // Status 43 comes back negated, and its response text is recorded as the terminal's last
    // error.
    EXPECT_EQ(RunQuietly(kRecorded, {"OK", 1}), -43);
    EXPECT_EQ(printed.out, std::string("Recorded JSON RESPONSE: ") + kRefused + "\n");
    EXPECT_STREQ(KV_get_last_error(kTerminal), "KDV tanımlı değil");
    transport->replies.push_back(kvtest::kEmptyReply);
    // An empty answer gives -1 but is still printed, as the label with nothing after it.
    EXPECT_EQ(RunQuietly(kRecorded, {"OK", 1}), -1);
    EXPECT_EQ(printed.out, "Recorded JSON RESPONSE: \n");
    // No reply is queued, so the call gives KV_ERROR_SEND_FAILED.
    EXPECT_EQ(RunQuietly(kRecorded, {"OK", 1}), KV_ERROR_SEND_FAILED);
    EXPECT_EQ(printed.out, "") << "nothing to print without an answer";
}

TEST_F(RunnerTest, AParsedRowHasItsWaitBufferAndStream)
{
    // With Wait::Payment, a payment timeout of 30 gives a wait of 30000 ms.
    context().paymentTimeout = 30;
    transport->replies.push_back(kVatReply);
    int32_t rate = 0;
    EXPECT_EQ(RunQuietly(kParsed<Clear::Never>, {"", 1}, &rate), 0);
    EXPECT_EQ(rate, 1800);
    ASSERT_EQ(transport->commands.size(), 1u);
    EXPECT_EQ(transport->commands[0].waitMs, 30000u);
    EXPECT_EQ(transport->commands[0].replySize, 777);
    // RawReply::Stderr sends the raw reply to stderr, leaving stdout empty.
    EXPECT_EQ(printed.err, std::string("Parsed JSON RESPONSE: ") + kVatReply + "\n");
    EXPECT_EQ(printed.out, "");
}

TEST_F(RunnerTest, TheCallersRecordIsClearedWhenTheRowSays)
{
    struct Case {
        const char* reply;  // "" no answer
        int32_t never, beforeSend, afterSend, onSuccess;
    };
    // With no answer, only BeforeSend clears the record. A refusal also clears it for AfterSend.
    // On success, all four modes get 1800, and OnSuccess keeps 99 on every failure.
    const Case cases[] = {
        {"", 99, 0, 99, 99},
        {kRefused, 99, 0, 0, 99},
        {kVatReply, 1800, 1800, 1800, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        int32_t records[4] = {99, 99, 99, 99};
        for (int k = 0; k < 4; ++k) {
            // Each of the four runs takes one reply; for the no-answer case none is queued.
            if (*c.reply != '\0')
                transport->replies.push_back(c.reply);
        }
        RunQuietly(kParsed<Clear::Never>, {"", 1}, &records[0]);
        RunQuietly(kParsed<Clear::BeforeSend>, {"", 1}, &records[1]);
        RunQuietly(kParsed<Clear::AfterSend>, {"", 1}, &records[2]);
        RunQuietly(kParsed<Clear::OnSuccess>, {"", 1}, &records[3]);
        EXPECT_EQ(records[0], c.never);
        EXPECT_EQ(records[1], c.beforeSend);
        EXPECT_EQ(records[2], c.afterSend);
        EXPECT_EQ(records[3], c.onSuccess);
    }
}

TEST_F(RunnerTest, AParserFailureIsMinusOneOrTheParsersResultAsTheRowSays)
{
    int32_t rate = 0;
    transport->replies.push_back(kRefused);
    EXPECT_EQ(RunQuietly(kParsed<Clear::Never>, {"", 1}, &rate), -1);
    transport->replies.push_back(kRefused);
    // With ParseFailure::Unchanged the parser's own result, -43, is passed through; Generic turned
    // the same refusal into -1.
    EXPECT_EQ(RunQuietly(kParsed<Clear::Never, ParseFailure::Unchanged>, {"", 1}, &rate), -43);
    transport->replies.push_back(R"({"vatId":1,"terminal Seri no":"QR0000000001","status":0,"response":"OK"})");
    // A reply without vatRate gives -1 even with Unchanged.
    EXPECT_EQ(RunQuietly(kParsed<Clear::Never, ParseFailure::Unchanged>, {"", 1}, &rate), -1) << "one member missing";
    transport->replies.push_back(kvtest::kEmptyReply);
    EXPECT_EQ(RunQuietly(kParsed<Clear::Never, ParseFailure::Unchanged>, {"", 1}, &rate), -1);
}

TEST_F(RunnerTest, AParsedRowRefusesANullRecordBeforeSending)
{
    // A null record is refused before anything is sent, even for a row that would clear it before
    // sending.
    EXPECT_EQ(RunQuietly(kParsed<Clear::BeforeSend>, {"", 1}, static_cast<int32_t*>(nullptr)), -1);
    EXPECT_TRUE(transport->commands.empty());
}

TEST_F(RunnerTest, ADataQuerySendsItsKindAndParameters)
{
    transport->replies.push_back(R"({"index":22,"value":3,"terminal Seri no":"QR0000000001","status":0,"response":"OK"})");
    active_cashier_reply reply{};
    int result = 0;
    // QueryParams fills param1 to param4 in order.
    printed = Capture([&] { result = RunCommand(kQuery, kTerminal, QueryParams{1, 2, 3, 4}, &reply); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(reply.value, 3);
    ASSERT_EQ(transport->commands.size(), 1u);
    EXPECT_EQ(transport->commands[0].data, R"({"index":22,"param1":1,"param2":2,"param3":3,"param4":4})");
    EXPECT_EQ(printed.out.rfind("Query JSON: {", 0), 0u) << printed.out;
}

TEST(Scaling, AmountsRoundAndWhatCannotBeSentIsRefused)
{
    struct Case {
        double value;
        int32_t factor;
        int32_t expected;  // -1: refused
    };
    // Values are scaled and rounded half up. 12.345 × 100 = 1234.5 gives 1235 and 0.125 gives 13,
    // but 1.005 gives 100, since its double lies just below 1.005. Negatives, 1e10 (1e12 scaled,
    // beyond int32), NaN and infinity are refused.
    const Case cases[] = {
        {12.345, 100, 1235}, {1.005, 100, 100},   {0.125, 100, 13},    {1.75, 10000, 17500},
        {19.99, 100, 1999},  {32.56789, 10000, 325679}, {0.0, 100, 0},
        {-0.01, 100, -1},    {1e10, 100, -1},     {std::numeric_limits<double>::quiet_NaN(), 100, -1},
        {std::numeric_limits<double>::infinity(), 100, -1},
    };
    for (const Case& c : cases) {
        int32_t field = -1;
        const bool put = PutScaled(c.value, c.factor, field);
        EXPECT_EQ(put ? field : -1, c.expected) << c.value;
    }
    int32_t id = 5;
    EXPECT_FALSE(PutId(-1, id));
    // A refused id leaves the field as it was.
    EXPECT_EQ(id, 5);
}

TEST(Texts, ACutEndsOnAWholeCharacter)
{
    struct Case {
        const char* text;
        std::size_t room;
        std::size_t kept;
    };
    // A cut that would split a multi-byte character stops before that character. "ABÇ" fits
    // exactly in 4, since Ç takes two bytes, and bytes with no lead byte are cut where the room
    // ends.
    const Case cases[] = {
        {"ABC", 4, 3},           {"ABCD", 4, 4},          {"ABCİ", 4, 3},  // İ is C4 B0
        {"ABİD", 3, 2},          {"AB\xe2\x82\xac", 4, 2},                  // the euro sign takes three
        {"A\xf0\x9f\x98\x80", 3, 1}, {"ABC\xb0\xb0", 4, 4},                 // no lead byte: cut as it falls
        {"ABÇ", 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WholeCharacterPrefix(c.text, c.room), c.kept) << c.text << " in " << c.room;
    char field[4];
    // The 4-byte field keeps "ABC" and pads the last byte with zero, since İ would not fit whole.
    CopyFixed(field, sizeof field, "ABCİ");
    EXPECT_EQ(std::string(field, 4), std::string("ABC\0", 4));
    char terminated[5];
    CopyTerminated(terminated, sizeof terminated, "ABİD");
    // Of 5 bytes, one is kept for the terminator, and "ABİ" takes the other four.
    EXPECT_STREQ(terminated, "ABİ");
}

}  // namespace
