// The reply recorder: from a reply to a result code and the terminal's last
// message, and the JSON reading it rests on.
#include <string>
#include <thread>

#include "common.h"
#include "easy_fixture.h"

namespace {

using kvtest::Capture;
using kvtest::kTerminal;
using kvtest::LogMessages;

// The last message set before each case, so cases that store no message show it unchanged.
constexpr const char* kEarlier = "earlier message";

struct RecorderCase {
    const char* name;
    const char* reply;
    int result;
    const char* lastMessage;  // after a last message of kEarlier
};

// A status of 0 clears the message and a positive status comes back negated; -1, -2 and -4 map to
// their own error codes. Status 3, and the third case's response text even with status 0, give
// KV_ERROR_CRYPTO. A reply without an integer status, a real 21.0 included, gives +1 and keeps the
// earlier message unless it has a response. Of repeated members the last counts. Empty, array and
// scalar replies give +1.
constexpr RecorderCase kRecorderCases[] = {
    {"Success", R"({"status":0,"response":"OK"})", 0, ""},
    {"RegisterCode", R"({"terminal Seri no":"QR0000000001","status":21,"response":"Mali Hafıza Kurulumu Yapılmamış"})",
     -21, "Mali Hafıza Kurulumu Yapılmamış"},
    {"CryptoTextWithStatusZero", R"({"status":0,"response":"Cevap: Kripto Hatası"})", KV_ERROR_CRYPTO,
     "Cevap: Kripto Hatası"},
    {"AuthenticationFailed", R"({"status":3,"response":"HMAC"})", KV_ERROR_CRYPTO, "HMAC"},
    {"NoStatus", R"({"receipt id":5})", 1, kEarlier},
    {"NoStatusWithResponse", R"({"response":"x"})", 1, "x"},
    {"NotRegistered", R"({"status":-2,"response":"Terminal kayıtlı değil"})", KV_DEVICE_NOT_REGISTERED,
     "Terminal kayıtlı değil"},
    {"NoAnswer", R"({"status":-4,"response":"Cevap yok"})", KV_OPERATION_IN_PROGRESS, "Cevap yok"},
    // A damaged answer is a failure, never the +1 of a reply without status.
    {"DamagedAnswer", R"({"terminal Seri no":"QR0000000001","status":-1,"response":"Bozuk paket"})",
     KV_ERROR_SEND_FAILED, "Bozuk paket"},
    {"FailureWithoutResponse", R"({"status":40})", -40, kEarlier},
    {"RealStatusIsNoStatus", R"({"status":21.0,"response":"x"})", 1, "x"},
    {"LastOfARepeatedMember", R"({"status":0,"status":7,"response":"a","response":"b"})", -7, "b"},
    {"Empty", "", 1, kEarlier},
    {"Array", R"([{"status":21}])", 1, kEarlier},
    {"Scalar", "21", 1, kEarlier},
};

class RecorderTest : public kvtest::EasyTest, public ::testing::WithParamInterface<RecorderCase> {};

TEST_P(RecorderTest, ResultAndLastMessage)
{
    const RecorderCase& c = GetParam();
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    // The message buffer holds 256 bytes with its terminator; it is seeded directly so that cases
    // which store nothing leave kEarlier in place.
    kv::easy::CopyTerminated(context().FindDevice(kTerminal)->last_message, 256, kEarlier);
    Capture([&] { EXPECT_EQ(kv::easy::record_command_status(kTerminal, c.reply), c.result); });
    EXPECT_STREQ(KV_get_last_error(kTerminal), c.lastMessage);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, RecorderTest, ::testing::ValuesIn(kRecorderCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ReplyReadingTest = kvtest::EasyTest;

TEST_F(ReplyReadingTest, UnreadableRepliesSayWhyOncePerLookup)
{
    // An empty reply logs two debug lines and an array logs two "Not a json object" errors, one
    // for each time the reply is read.
    const kvtest::Printed empty = Capture([] { kv::easy::record_command_status(kTerminal, ""); });
    EXPECT_EQ(LogMessages(empty.err, "debug:").size(), 2u) << empty.err;
    const kvtest::Printed array = Capture([] { kv::easy::record_command_status(kTerminal, "[1]"); });
    EXPECT_EQ(LogMessages(array.err, "error:"), (std::vector<std::string>{"Not a json object", "Not a json object"}));
    const kvtest::Printed scalar = Capture([] { kv::easy::record_command_status(kTerminal, "\n 5"); });
    EXPECT_EQ(LogMessages(scalar.err, "debug:").at(0), "json error on line 2: '[' or '{' expected");
}

TEST_F(ReplyReadingTest, ParseErrorsNameTheirLine)
{
    // load_json returns null on a parse error. It logs one debug line naming the error's line,
    // here 3, where a value was expected before the closing brace, together with the function and
    // file that logged it.
    const kvtest::Printed printed = Capture([] { EXPECT_EQ(kv::easy::load_json("{\n\"status\":\n}"), nullptr); });
    const auto lines = LogMessages(printed.err, "debug:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("json error on line 3: ", 0), 0u) << lines[0];
    EXPECT_NE(printed.err.find("(load_json common.cpp:"), std::string::npos);
}

TEST_F(ReplyReadingTest, AnIntegerIsNeverARealNumber)
{
    const auto document = kv::easy::load_json(R"({"a":5,"b":5.0,"c":"5","d":-3,"e":1e2})");
    ASSERT_NE(document, nullptr);
    int32_t value = 0;
    // Only a JSON integer is read: 5.0, "5" and 1e2 all fail with -1, a negative integer is
    // accepted, and a null document or name fails.
    EXPECT_EQ(kv::easy::json_get_int_member(document.get(), "a", value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(kv::easy::json_get_int_member(document.get(), "b", value), -1);
    EXPECT_EQ(kv::easy::json_get_int_member(document.get(), "c", value), -1);
    EXPECT_EQ(kv::easy::json_get_int_member(document.get(), "e", value), -1);
    EXPECT_EQ(kv::easy::json_get_int_member(document.get(), "d", value), 0);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(kv::easy::json_get_int_member(document.get(), nullptr, value), -1);
    EXPECT_EQ(kv::easy::json_get_int_member(nullptr, "a", value), -1);
}

TEST_F(ReplyReadingTest, ArraysKeepTheirOrderAndStopAtTheFirstNonObject)
{
    const auto document = kv::easy::load_json(
        R"({"n":[3,"x",1.5,-7],"t":["b",2,"a"],"Vats":[{"vatid":2,"vatRate":1800},{"vatRate":800},3,{"vatid":9}],"e":[]})");
    ASSERT_NE(document, nullptr);
    std::vector<int32_t> numbers;
    EXPECT_EQ(kv::easy::json_get_int_array_member(document.get(), "n", numbers), 0);
    // In an integer array, entries that are not integers become 0 in place, keeping positions; in
    // a text array, non-texts become "".
    EXPECT_EQ(numbers, (std::vector<int32_t>{3, 0, 0, -7}));
    std::vector<std::string> texts;
    EXPECT_EQ(kv::easy::json_get_string_array_member(document.get(), "t", texts), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"b", "", "a"}));
    std::vector<kv::easy::vat_node> vats;
    // The VAT list stops at 3, the first entry that is not an object, so the fourth is never read.
    // A missing vatid reads as 0, and rates are in hundredths.
    EXPECT_EQ(kv::easy::json_get_vats(document.get(), "Vats", vats), 0);
    ASSERT_EQ(vats.size(), 2u);
    EXPECT_EQ(vats[0].vatid, 2);
    EXPECT_DOUBLE_EQ(vats[0].vatRate, 18.0);
    EXPECT_EQ(vats[1].vatid, 0);
    // The vector is replaced, not appended to: the empty array leaves numbers empty after it held
    // four entries. An absent member fails with -1.
    EXPECT_EQ(kv::easy::json_get_int_array_member(document.get(), "e", numbers), 0);
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(kv::easy::json_get_int_array_member(document.get(), "t2", numbers), -1);
    // An array whose first entry is not an object yields an empty list and still returns 0.
    EXPECT_EQ(kv::easy::json_get_vats(document.get(), "n", vats), 0);
    EXPECT_TRUE(vats.empty());
}

TEST_F(ReplyReadingTest, LastMessageKeepsAt255BytesOfALongResponse)
{
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    // 300 bytes of text meet a 256-byte buffer, so 255 are kept plus the terminator; status 1
    // gives -1.
    const std::string reply = R"({"status":1,"response":")" + std::string(300, 'y') + "\"}";
    EXPECT_EQ(kv::easy::record_command_status(kTerminal, reply.c_str()), -1);
    EXPECT_EQ(std::string(KV_get_last_error(kTerminal)), std::string(255, 'y'));
}

TEST_F(ReplyReadingTest, RepliesOfUnconfiguredTerminalsStoreNothing)
{
    // An unconfigured terminal still gets -40 back but stores no message, and a null terminal
    // yields null.
    EXPECT_EQ(kv::easy::record_command_status(kTerminal, R"({"status":40,"response":"Fiş limiti"})"), -40);
    EXPECT_EQ(KV_get_last_error(kTerminal), nullptr);
    EXPECT_EQ(KV_get_last_error(nullptr), nullptr);
}

TEST_F(ReplyReadingTest, LastErrorIsACopyOfTheCallingThread)
{
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    kv::easy::record_command_status(kTerminal, R"({"status":40,"response":"first"})");
    // KV_get_last_error hands the calling thread its own copy. That copy keeps "first" after a
    // later reply and changes only when this thread asks again.
    const char* mine = KV_get_last_error(kTerminal);
    kv::easy::record_command_status(kTerminal, R"({"status":41,"response":"second"})");
    EXPECT_STREQ(mine, "first");  // unchanged until this thread asks again
    const char* other = nullptr;
    std::string seen;
    // Another thread gets a different pointer holding the current text.
    std::thread([&] {
        other = KV_get_last_error(kTerminal);
        seen = other;
    }).join();
    EXPECT_NE(other, mine);
    EXPECT_EQ(seen, "second");
    EXPECT_STREQ(KV_get_last_error(kTerminal), "second");
}

TEST_F(ReplyReadingTest, EachTerminalsLastErrorHasItsOwnPointer)
{
    constexpr const char* kOther = "QR0000000002";
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    ASSERT_EQ(KV_config_add_device(kOther), 0);
    // Each configured terminal keeps its own message and its own returned copy.
    kv::easy::record_command_status(kTerminal, R"({"status":40,"response":"fiş limiti"})");
    kv::easy::record_command_status(kOther, R"({"status":85,"response":"kasiyer girişi"})");
    const char* first = KV_get_last_error(kTerminal);
    const char* second = KV_get_last_error(kOther);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "fiş limiti");
    EXPECT_STREQ(second, "kasiyer girişi");
    // Asking about one terminal again changes nothing of the other's text.
    kv::easy::record_command_status(kTerminal, R"({"status":0,"response":"OK"})");
    // A status 0 reply clears this terminal's message to "".
    EXPECT_STREQ(KV_get_last_error(kTerminal), "");
    EXPECT_STREQ(second, "kasiyer girişi");
}

TEST_F(ReplyReadingTest, ZNumberOfAReceiptId)
{
    // The Z number is the id divided by 4096: 7 * 4096 + 5 gives 7 and 0x123456 gives 0x123. A
    // negative id is refused.
    EXPECT_EQ(kv::easy::receipt_zno_from_id(7 * 4096 + 5), 7);
    EXPECT_EQ(kv::easy::receipt_zno_from_id(0x123456), 0x123);
    EXPECT_EQ(kv::easy::receipt_zno_from_id(-5), KV_ERROR_INVALID_RECEIPT_ID);
}

}  // namespace
