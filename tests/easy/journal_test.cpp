// The electronic journal: the extracts and queries sent, the line range read
// through a handle line by line, and the handles and lines that callers
// release with free().
#include <cstdlib>
#include <cstring>
#include <string>

#include "export_cases.h"
#include "unreferenced.h"

namespace {

using kvtest::Capture;
using kvtest::ExportTest;
using kvtest::kTerminal;
using kvtest::RefusalTest;

// These live at namespace scope because a row's call is a plain function pointer, which only a
// lambda without captures converts to. The out-parameters therefore need storage the lambdas can
// name without capturing.
TEJDetailsData details;
ej_query_handle* handle;

// 1 February 2026 08:05 to 2 February 2026 17:30.
constexpr TEJReportDate kFrom{5, 8, 1, 2, 2026};
// The fields run minute, hour, day, month, year. The rows send the days as day*10000 + month*100 +
// two-digit year (1 February 2026 gives 10226, 2 February 2026 gives 20226) and the times as hhmm
// (805 and 1730).
constexpr TEJReportDate kTo{30, 17, 2, 2, 2026};

// Summary and handles go out as DataQuery, with index 17 for the summary and 18 for a handle;
// printed extracts go out as EjReport. A print by numbers sends its mode and then the four numbers
// in order as param1 to param4. The Z-report mode goes out as mode 2.
const kvtest::ExportCase kJournalExports[] = {
    {"Summary", [](const char* t) { return KV_get_EJ_detail_report(t, &details); }, kv::CommandType::DataQuery,
     R"({"index":17,"param1":0,"param2":0,"param3":0,"param4":0})"},
    {"PrintWhole", [](const char* t) { return KV_print_EJ_report(t, EJ_REPORT_MODE_Z_REPORT); },
     kv::CommandType::EjReport, R"({"type":1,"mode":2,"param1":0,"param2":0,"param3":0,"param4":0})"},
    {"PrintBetweenDates", [](const char* t) { return KV_print_EJ_report_between_dates(t, 3, kFrom, kTo); },
     kv::CommandType::EjReport, R"({"type":3,"mode":3,"param1":10226,"param2":20226,"param3":805,"param4":1730})"},
    {"PrintBetweenNumbers", [](const char* t) { return KV_print_EJ_report_between_Z_ReceiptNo(t, 1, 4, 1, 5, 9); },
     kv::CommandType::EjReport, R"({"type":2,"mode":1,"param1":4,"param2":1,"param3":5,"param4":9})"},
    {"HandleBetweenDates",
     [](const char* t) { return KV_get_EJ_report_handle_between_dates(t, 1, kFrom, kTo, &handle); },
     kv::CommandType::DataQuery, R"({"index":18,"param1":10226,"param2":20226,"param3":805,"param4":1730})"},
    {"HandleBetweenNumbers",
     [](const char* t) { return KV_get_EJ_report_handle_between_Z_ReceiptNo(t, 1, 4, 1, 5, 9, &handle); },
     kv::CommandType::DataQuery, R"({"index":18,"param1":4,"param2":1,"param3":5,"param4":9})"},
};
KV_EXPORT_CASES(Journal, kJournalExports);

// Hour 24 is out of range, and in the next constant minute 60 is out of range.
constexpr TEJReportDate kTwentyFourOClock{0, 24, 1, 2, 2026};
constexpr TEJReportDate kSixtyMinutes{60, 8, 1, 2, 2026};

// Every refusal here returns -1. NegativeNumber makes the second of the four numbers negative.
const kvtest::RefusalCase kJournalRefusals[] = {
    {"NoSummaryRecord", [](const char* t) { return KV_get_EJ_detail_report(t, nullptr); }, -1},
    {"HourOutOfRange", [](const char* t) { return KV_print_EJ_report_between_dates(t, 1, kTwentyFourOClock, kTo); }, -1},
    {"MinuteOutOfRange", [](const char* t) { return KV_print_EJ_report_between_dates(t, 1, kFrom, kSixtyMinutes); },
     -1},
    {"NegativeNumber", [](const char* t) { return KV_print_EJ_report_between_Z_ReceiptNo(t, 1, 4, -1, 5, 9); }, -1},
    {"NoHandleOut", [](const char* t) { return KV_get_EJ_report_handle_between_dates(t, 1, kFrom, kTo, nullptr); },
     -1},
    {"NoHandleOutForNumbers",
     [](const char* t) { return KV_get_EJ_report_handle_between_Z_ReceiptNo(t, 1, 4, 1, 5, 9, nullptr); }, -1},
    {"HandleOfBadMoment",
     [](const char* t) { return KV_get_EJ_report_handle_between_dates(t, 1, kFrom, kSixtyMinutes, &handle); }, -1},
};
KV_REFUSAL_CASES(Journal, kJournalRefusals);

// The closing members of an OK reply, without their opening brace: Range and Line append them
// after a comma.
constexpr const char* kOkTail = R"("terminal Seri no":"QR0000000001","status":0,"response":"OK"})";
// Status 60 gives -1 to queries and lines, but KV_ERROR_NO_RECORD_FOUND_FOR_REPORT to a printed
// extract, and its response text becomes the terminal's last error.
constexpr const char* kNoRecord = R"({"terminal Seri no":"QR0000000001","status":60,"response":"Kayıt yok"})";

// Range(10, 13) gives {"index":24,"begin line no":10,"end line no":13, followed by the OK tail.
std::string Range(int begin, int end)
{
    return R"({"index":24,"begin line no":)" + std::to_string(begin) + R"(,"end line no":)" + std::to_string(end) +
           "," + kOkTail;
}

// The text is put in without escaping, so it must hold no quote or backslash.
std::string Line(int number, const std::string& text)
{
    return R"({"index":25,"line no":)" + std::to_string(number) + R"(,"style":1,"line string":")" + text + "\"," +
           kOkTail;
}

class JournalTest : public kvtest::EasyTest {
protected:
    JournalTest() { StartWith(); }
    // The handle belongs to the caller and is released with free(); freeing it while still null
    // does nothing.
    ~JournalTest() override { std::free(opened); }

    // A handle over the lines begin to end - 1, in mode 3.
    void Open(int begin, int end)
    {
        transport->replies.push_back(Range(begin, end));
        // The mode-3 handle query's four numbers (1, 1, 2, 2) do not shape the handle; its range
        // comes only from the queued reply. An ASSERT in this helper returns from Open alone, not
        // from the test.
        ASSERT_EQ(Quietly([&] { return KV_get_EJ_report_handle_between_Z_ReceiptNo(kTerminal, 3, 1, 1, 2, 2, &opened); }),
                  0);
        ASSERT_NE(opened, nullptr);
        // The handle query prints its raw reply.
        EXPECT_EQ(printed.out, "_KV_get_EJ_query JSON RESPONSE: " + Range(begin, end) + "\n");
        // Cleared so that each test counts only the line requests made after the handle is open.
        transport->commands.clear();
    }

    // The next line: its result, and its text (freed) or "<null>".
    int Next(std::string& text)
    {
        // A non-null sentinel tells apart a line left unwritten from a line set to null.
        char* line = reinterpret_cast<char*>(0x1);
        const int result = Quietly([&] { return KV_get_next_EJ_line(opened, &line); });
        text = line == nullptr ? "<null>" : line == reinterpret_cast<char*>(0x1) ? "<unwritten>" : line;
        // Only a line the export really wrote is owned here and freed; the sentinel and null are
        // not.
        if (line != nullptr && line != reinterpret_cast<char*>(0x1))
            std::free(line);
        return result;
    }

    ej_query_handle* opened = nullptr;
};

TEST_F(JournalTest, AHandleHoldsTheRangeTheModeAndTheTerminal)
{
    Open(10, 13);
    // next_line starts at the range's begin, end_line holds its exclusive end, and mode and
    // terminal come from the query.
    EXPECT_EQ(opened->next_line, 10);
    EXPECT_EQ(opened->end_line, 13);
    EXPECT_EQ(opened->mode, 3);
    EXPECT_STREQ(opened->terminal, kTerminal);
}

TEST_F(JournalTest, ARangeIsReadLineByLineUntilItsEnd)
{
    Open(10, 13);
    for (int n = 10; n < 13; ++n)
        transport->replies.push_back(Line(n, "SATIR " + std::to_string(n)));
    std::string text;
    for (int n = 10; n < 13; ++n) {
        EXPECT_EQ(Next(text), 0);
        EXPECT_EQ(text, "SATIR " + std::to_string(n));
        // Only the first printed line is compared; it shows the line about to be read and the
        // range's end.
        EXPECT_EQ(printed.out.substr(0, printed.out.find('\n') + 1),
                  "BEGINLINE: " + std::to_string(n) + "\tENDLINE: 13\n");
        ASSERT_EQ(transport->commands.size(), static_cast<std::size_t>(n - 9));
        // Each line is asked for with DataQuery index 19, its number in param1 and the handle's
        // mode in param2.
        EXPECT_EQ(transport->commands.back().data,
                  R"({"index":19,"param1":)" + std::to_string(n) + R"(,"param2":3,"param3":0,"param4":0})");
    }
    EXPECT_EQ(Next(text), KV_EJ_REPORT_END);
    EXPECT_EQ(text, "<null>");
    // Reaching the end still prints the position, sets the line to null and sends nothing.
    EXPECT_EQ(printed.out, "BEGINLINE: 13\tENDLINE: 13\n");
    EXPECT_EQ(transport->commands.size(), 3u) << "nothing sent at the end";
}

TEST_F(JournalTest, AnEmptyRangeEndsAtOnce)
{
    // With begin equal to end there is no line to read, so the first call already returns the end.
    Open(7, 7);
    std::string text;
    EXPECT_EQ(Next(text), KV_EJ_REPORT_END);
    EXPECT_EQ(text, "<null>");
    EXPECT_TRUE(transport->commands.empty());
}

TEST_F(JournalTest, ALineThatFailsIsPassedOver)
{
    Open(1, 4);
    transport->replies.push_back(kNoRecord);
    transport->replies.push_back(Line(2, "IKINCI"));
    std::string text;
    EXPECT_EQ(Next(text), -1);
    EXPECT_EQ(text, "<unwritten>");
    EXPECT_STREQ(KV_get_last_error(kTerminal), "Kayıt yok");
    EXPECT_EQ(Next(text), 0);
    EXPECT_EQ(text, "IKINCI");
    EXPECT_EQ(transport->commands.back().data, R"({"index":19,"param1":2,"param2":3,"param3":0,"param4":0})");
    // No answer at all, and an answer without its line number: the text that
    // came beside it is not kept.
    EXPECT_EQ(Next(text), KV_ERROR_SEND_FAILED);
    transport->replies.push_back(R"({"index":25,"style":1,"line string":"YARIM",)" + std::string(kOkTail));
    EXPECT_EQ(Next(text), KV_EJ_REPORT_END) << "line 3 was asked for by the failed call";
}

TEST_F(JournalTest, AReplyWithoutItsLineNumberLeavesTheTextUnwritten)
{
    Open(1, 2);
    // The status is 0, but with no "line no" member the call fails and writes no text.
    transport->replies.push_back(R"({"index":25,"style":1,"line string":"YARIM",)" + std::string(kOkTail));
    std::string text;
    EXPECT_EQ(Next(text), -1);
    EXPECT_EQ(text, "<unwritten>");
}

TEST_F(JournalTest, AFailedQueryLeavesTheHandleAsItWas)
{
    // A sentinel address that is never dereferenced; a failed query must leave it exactly as it
    // was.
    ej_query_handle* kept = reinterpret_cast<ej_query_handle*>(0x1234);
    transport->replies.push_back(kNoRecord);
    EXPECT_EQ(Quietly([&] { return KV_get_EJ_report_handle_between_dates(kTerminal, 1, kFrom, kTo, &kept); }), -1);
    EXPECT_EQ(kept, reinterpret_cast<ej_query_handle*>(0x1234));
    // No reply queued this time, so the failure is a send failure rather than the -1 of status 60.
    EXPECT_EQ(Quietly([&] { return KV_get_EJ_report_handle_between_dates(kTerminal, 1, kFrom, kTo, &kept); }),
              KV_ERROR_SEND_FAILED);
    EXPECT_EQ(kept, reinterpret_cast<ej_query_handle*>(0x1234));
}

TEST_F(JournalTest, ANullHandleOrLineIsRefusedAndAnUnpairedTerminalSendsNothing)
{
    char* line = nullptr;
    // Null handles and null line outputs are refused with -1 before any request is sent.
    EXPECT_EQ(KV_get_next_EJ_line(nullptr, &line), -1);
    Open(1, 3);
    EXPECT_EQ(KV_get_next_EJ_line(opened, nullptr), -1);
    // State 2 is not the paired state 4, so the read is refused without printing and next_line
    // stays at 1.
    transport->states[kTerminal] = 2;
    std::string text;
    EXPECT_EQ(Next(text), KV_ERROR_DEVICE_NOT_PAIRED);
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(opened->next_line, 1);
    // A handle whose terminal field was overwritten is read as 13 bytes at most.
    std::memset(opened->terminal, 'Q', sizeof opened->terminal);
    EXPECT_EQ(Next(text), KV_ERROR_DEVICE_NOT_PAIRED);
    // Nothing has been sent since Open cleared the list.
    EXPECT_TRUE(transport->commands.empty());
}

TEST_F(JournalTest, TheSummaryIsCopiedWhole)
{
    std::string members;
    const char* groups[] = {"firstZ", "lastZ", "firstSale", "lastSale"};
    const char* fields[] = {"z no", "receipt no", "date", "time"};
    int value = 1;
    // Sixteen members numbered 1 to 16, in group order firstZ, lastZ, firstSale, lastSale, each
    // with z no, receipt no, date and time. lastZ time is therefore 8 and lastSale time is 16.
    for (const char* g : groups)
        for (const char* f : fields)
            members += "\"" + std::string(g) + " " + f + "\":" + std::to_string(value++) + ",";
    const std::string reply = "{" + members + kOkTail;
    transport->replies.push_back(reply);
    EXPECT_EQ(Quietly([] { return KV_get_EJ_detail_report(kTerminal, &details); }), 0);
    EXPECT_EQ(printed.out, "KV_get_ej_detail_report JSON RESPONSE: " + reply + "\n");
    EXPECT_EQ(details.first_z_z_no, 1);
    EXPECT_EQ(details.last_z_time, 8);
    EXPECT_EQ(details.last_sale_time, 16);
    transport->replies.push_back(kNoRecord);
    EXPECT_EQ(Quietly([] { return KV_get_EJ_detail_report(kTerminal, &details); }), -1);
    // A failed summary leaves every field of the record zero.
    EXPECT_TRUE(kvtest::AllZero(details));
}

TEST_F(JournalTest, ExtractsGiveTheRegistersRefusal)
{
    transport->replies.push_back(kNoRecord);
    EXPECT_EQ(Quietly([] { return KV_print_EJ_report(kTerminal, 1); }), KV_ERROR_NO_RECORD_FOUND_FOR_REPORT);
    EXPECT_EQ(printed.out, std::string("_KV_print_EJ_report JSON RESPONSE: ") + kNoRecord + "\n");
}

TEST_F(JournalTest, TheLinePrinterWritesEachLineAndStopsAtTheFirstFailure)
{
    transport->replies.push_back(Range(4, 7));
    transport->replies.push_back(Line(4, "BIR"));
    transport->replies.push_back(Line(5, std::string(300, 'X')));
    transport->replies.push_back(kNoRecord);
    int result = 0;
    printed = Capture([&] { result = kv::easy::print_EJ_lines_between_dates(kTerminal, 2, kFrom, kTo); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(printed.out.find("\nBIR\n"), std::string::npos);
    EXPECT_NE(printed.out.find("\n" + std::string(255, 'X') + "\n"), std::string::npos) << "cut to 255 bytes";
    ASSERT_EQ(transport->commands.size(), 4u);
    EXPECT_EQ(transport->commands[0].data, R"({"index":18,"param1":10226,"param2":20226,"param3":805,"param4":1730})");
    EXPECT_EQ(transport->commands[3].data, R"({"index":19,"param1":6,"param2":2,"param3":0,"param4":0})");

    // An empty range prints no line and returns 0.
    transport->replies.push_back(Range(1, 1));
    printed = Capture([&] { result = kv::easy::print_EJ_lines_between_dates(kTerminal, 2, kFrom, kTo); });
    EXPECT_EQ(result, 0);
}

TEST_F(JournalTest, TheLibraryLineBufferIsSharedAndOverwritten)
{
    char* first = nullptr;
    char* second = nullptr;
    transport->replies.push_back(Line(1, "ILK"));
    transport->replies.push_back(Line(2, "SON"));
    Capture([&] {
        EXPECT_EQ(kv::easy::_KV_get_EJ_line(kTerminal, 1, 1, &first), 0);
        EXPECT_EQ(kv::easy::_KV_get_EJ_line(kTerminal, 2, 1, &second), 0);
    });
    // Both calls hand out the same library buffer, which holds the latest line, so these lines are
    // not freed here, unlike the lines from KV_get_next_EJ_line.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "SON");
    EXPECT_EQ(kv::easy::_KV_get_EJ_line(kTerminal, 3, 1, nullptr), -1);
}

}  // namespace
