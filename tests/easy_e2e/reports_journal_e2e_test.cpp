// Reports, the electronic journal, the logo and information receipts end to
// end: the easy API's calls reach the virtual register through the JSON
// interface and the daemon, and the register's model shows their effect.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bmp_image.h"
#include "easy_on_register.h"

namespace kvtest {
namespace {

class EasyEndToEnd : public EasyOnRegisterTest {};

// The register's journal lines from the given one on.
std::vector<std::string> JournalTexts(const kv::ModelState& s, std::size_t from)
{
    // A `from` taken as the journal size before a call leaves only what that call printed; a
    // `from` at or past the end gives an empty list.
    std::vector<std::string> texts;
    for (std::size_t k = from; k < s.journal.size(); ++k)
        texts.push_back(s.journal[k].text);
    return texts;
}

// Commands of the type the register has received.
std::size_t Received(kv::VirtualRegister& reg, int commandType)
{
    // Counts Request events in the register's own command journal, not the model's printed lines,
    // so the counts before and after a call show how many commands of that type arrived.
    const std::vector<kv::JournalEntry> entries = reg.journal().Entries();
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const kv::JournalEntry& e) {
        return e.event == kv::JournalEvent::Request && e.commandType == commandType;
    }));
}

TEST_F(EasyEndToEnd, XReportsArePrinted)
{
    // Three X reports must add exactly three requests of command type 11, while the list of Z
    // reports keeps its length.
    const std::size_t before = Received(*world().reg, 11);
    const std::size_t zReports = world().model->State().zReports.size();
    EXPECT_EQ(KV_print_daily_Xreport(kEasyTerminal), 0);
    EXPECT_EQ(KV_print_Xreport_all_PLUs(kEasyTerminal), 0);
    EXPECT_EQ(KV_print_Xreport_between_PLUs(kEasyTerminal, 1, 2), 0);
    EXPECT_EQ(Received(*world().reg, 11), before + 3);
    EXPECT_EQ(world().model->State().zReports.size(), zReports) << "the day stays open";
}

TEST_F(EasyEndToEnd, AZReportClosesTheDayAndIsReadBack)
{
    const std::size_t before = world().model->State().zReports.size();
    // An information receipt comes first, so the day that closes holds a nonfiscal receipt whose
    // count the read-back below must match.
    ASSERT_EQ(KV_bill_info_receipt(kEasyTerminal, "1234567890", "ABC", 42), 0);
    ASSERT_EQ(KV_print_daily_Zreport(kEasyTerminal), 0);
    const kv::ModelState s = world().model->State();
    ASSERT_EQ(s.zReports.size(), before + 1);
    // The new Z report's number drives every read-back below: the old fiscal report, the past
    // daily data and the journal details.
    const int zNo = s.zReports.back().zNo;

    TOldDailyData old{};
    ASSERT_EQ(KV_get_fiscal_report(kEasyTerminal, zNo, &old), 0);
    EXPECT_EQ(old.z_index, zNo);
    TDailyData past{};
    ASSERT_EQ(KV_get_old_daily_fiscal_data(kEasyTerminal, zNo, &past), 0);
    EXPECT_EQ(past.z_no, zNo);
    EXPECT_EQ(past.nonfiscal_receipt_num, s.zReports.back().totals.nonfiscalReceipts);
    EXPECT_EQ(past.section_entry_count, 12) << "the day's reply fits its buffer whole";
    // The model's sections are keyed from 1, while the reply's name array starts at 0.
    EXPECT_STREQ(past.section_name[0], s.sections.at(1).descr.c_str());
    cs_daily_data today{};
    ASSERT_EQ(CS_KV_get_current_daily_fiscal_data(kEasyTerminal, &today), 0);
    // After the Z report a new day is open, so today's data carries the model's current Z number
    // and no nonfiscal receipts yet.
    EXPECT_EQ(today.z_no, s.zNo);
    EXPECT_EQ(today.nonfiscal_receipt_num, 0);
    TEJDetailsData details{};
    ASSERT_EQ(KV_get_EJ_detail_report(kEasyTerminal, &details), 0);
    EXPECT_EQ(details.last_z_z_no, zNo);
    EXPECT_EQ(KV_print_fiscal_report_between_ZNo(kEasyTerminal, zNo, zNo), 0);
    EXPECT_EQ(KV_print_current_fiscal_report(kEasyTerminal), 0);
    EXPECT_EQ(KV_print_EJ_report(kEasyTerminal, EJ_REPORT_MODE_ALL), 0);
}

// Reads a handle's lines until the range ends; each line is freed.
std::vector<std::string> ReadAll(ej_query_handle* handle)
{
    // A result of 0 hands over a heap line. KV_EJ_REPORT_END leaves the line null. Any other
    // nonzero result fails the expectation and also ends the loop. The handle is freed with free
    // as well, so the caller must not use it afterwards.
    std::vector<std::string> lines;
    for (;;) {
        char* line = nullptr;
        const int result = KV_get_next_EJ_line(handle, &line);
        if (result != 0) {
            EXPECT_EQ(result, KV_EJ_REPORT_END);
            EXPECT_EQ(line, nullptr);
            break;
        }
        lines.emplace_back(line);
        std::free(line);
    }
    std::free(handle);
    return lines;
}

// Builds the register's date down to the minute in local time. tm_mon counts from 0 and tm_year
// from 1900, hence the +1 and +1900. Seconds are dropped, so 14:30:59 becomes 14:30.
TEJReportDate Moment(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_min, local.tm_hour, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

TEST_F(EasyEndToEnd, TheJournalOfAnInformationReceiptIsReadLineByLine)
{
    const std::size_t from = world().model->State().journal.size();
    // Without a due date the call is refused with -1, and the model is left unchanged for the
    // journal read below.
    ASSERT_EQ(KV_collection_info_receipt(kEasyTerminal, "ELEKTRIK", "ABONE42", 125.5, "EYLUL", nullptr), -1);
    const TFiscalReportDate due{15, 9, 2025};
    ASSERT_EQ(KV_collection_info_receipt(kEasyTerminal, "ELEKTRIK", "ABONE42", 125.5, "EYLUL", &due), 0);
    const kv::ModelState s = world().model->State();
    const std::vector<std::string> printed = JournalTexts(s, from);
    ASSERT_FALSE(printed.empty());
    EXPECT_NE(std::find(printed.begin(), printed.end(), "ABONE42"), printed.end());
    // The receipt's first printed line supplies the Z number, the receipt number and the time that
    // the two queries below use.
    const kv::EjLine& first = s.journal[from];

    // By Z and receipt number: the receipt's lines, in order.
    ej_query_handle* handle = nullptr;
    ASSERT_EQ(KV_get_EJ_report_handle_between_Z_ReceiptNo(kEasyTerminal, EJ_REPORT_MODE_ALL, first.zNo,
                                                           first.receiptNo, first.zNo, first.receiptNo, &handle),
              0);
    ASSERT_NE(handle, nullptr);
    // Journal lines count from 1: if the journal held 40 lines before the receipt, its first line
    // is index 40 and next_line is 41.
    EXPECT_EQ(handle->next_line, static_cast<int32_t>(from) + 1) << "journal lines count from 1";
    EXPECT_EQ(ReadAll(handle), printed);

    // Between two moments around it: its lines among those of the minutes.
    const std::time_t now = world().model->Now();
    handle = nullptr;
    // Because Moment drops seconds, the range reaches a minute before the first line and a minute
    // past now. It can therefore hold earlier lines of those minutes, so only its tail, of the
    // receipt's length, must equal the receipt's lines.
    ASSERT_EQ(KV_get_EJ_report_handle_between_dates(kEasyTerminal, EJ_REPORT_MODE_ALL, Moment(first.time - 60),
                                                    Moment(now + 60), &handle),
              0);
    const std::vector<std::string> lines = ReadAll(handle);
    ASSERT_GE(lines.size(), printed.size());
    EXPECT_TRUE(std::equal(printed.begin(), printed.end(), lines.end() - static_cast<long>(printed.size())));
}

TEST_F(EasyEndToEnd, AConvertedLogoIsProgrammed)
{
    // 16 x 8, black in the left half.
    const Bmp black{.width = 16, .rows = std::vector<std::vector<uint8_t>>(8, {0x00, 0xFF})};
    const std::vector<uint8_t> bmp = black.Bytes();
    logo_args logo{};
    uint16_t width = 0, bands = 0;
    uint32_t size = 0;
    ASSERT_EQ(KV_External_bmpToData(bmp.data(), logo.data, &width, &bands, &size), 0);
    logo.status = 1;
    logo.location = 1;
    logo.width = width;
    // The height is rebuilt from the band count: 8 rows make one band, which gives 8.
    logo.height = bands * 8;
    ASSERT_EQ(KV_program_merchant_logo(kEasyTerminal, &logo), 0);

    const kv::ModelState::Logo programmed = world().model->State().logo;
    EXPECT_EQ(programmed.width, 16);
    EXPECT_EQ(programmed.height, 8);
    // The model keeps the whole raster buffer, not just the bytes the image used.
    ASSERT_EQ(programmed.raster.size(), sizeof logo.data);
    // The single 8-row band gives one byte per column: 0xFF for each of the 8 black left columns
    // and 0 for each of the 8 white ones.
    EXPECT_EQ(std::vector<uint8_t>(programmed.raster.begin(), programmed.raster.begin() + 16),
              std::vector<uint8_t>({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(EasyEndToEnd, AnInvoiceInformationReceiptIsRecorded)
{
    const kv::ModelState before = world().model->State();
    ASSERT_EQ(KV_bill_info_receipt(kEasyTerminal, "1234567890", "XYZ", 98765), 0);
    const kv::ModelState after = world().model->State();
    // An invoice information receipt counts both as a nonfiscal receipt and as an invoice receipt.
    EXPECT_EQ(after.day.nonfiscalReceipts, before.day.nonfiscalReceipts + 1);
    EXPECT_EQ(after.day.invoiceReceipts, before.day.invoiceReceipts + 1);
    const std::vector<std::string> printed = JournalTexts(after, before.journal.size());
    // The series "XYZ" and the number 98765 are printed together as one journal line.
    EXPECT_NE(std::find(printed.begin(), printed.end(), "XYZ98765"), printed.end());
    EXPECT_EQ(KV_ebill_info_receipt(kEasyTerminal, "1234567890", 5), 0);
    EXPECT_EQ(KV_advance_info_receipt(kEasyTerminal, "1234567890", "AHMET", 10.0), 0);
    // The advance of 10.0 reaches the model as 1000, in hundredths.
    EXPECT_EQ(world().model->State().day.advanceTotal, before.day.advanceTotal + 1000);
}

TEST_F(EasyEndToEnd, DisplaysPrinterAndDrawerReachTheRegister)
{
    const kv::ModelState before = world().model->State();
    // Only the second text becomes the display text, and it is converted to ISO-8859-9, so each İ
    // turns into a single byte.
    EXPECT_EQ(KV_print_main_lcd_text(kEasyTerminal, "HOŞ", "GELDİNİZ", 1), 0);
    EXPECT_EQ(world().model->State().displayText, "GELD\xDDN\xDDZ") << "ISO-8859-9 at the register";
    EXPECT_EQ(KV_print_customer_lcd_text(kEasyTerminal, "5,00"), 0);
    // The customer text is padded with spaces to 32 characters: the 4 characters of "5,00" plus 28
    // spaces.
    EXPECT_EQ(world().model->State().displayText, "5,00" + std::string(28, ' '));
    EXPECT_EQ(KV_open_drawer(kEasyTerminal), 0);
    EXPECT_EQ(KV_feed_printer_paper(kEasyTerminal, 3), 0);
    EXPECT_EQ(KV_bank_batch_close(kEasyTerminal), 0);
    EXPECT_EQ(KV_print_info_lines(kEasyTerminal, INFO_LINE_POS_BOTTOM, INFO_LINE_STYLE_NORMAL, "TESEKKURLER"), 0);
    const kv::ModelState after = world().model->State();
    EXPECT_EQ(after.drawerOpenings, before.drawerOpenings + 1);
    EXPECT_EQ(after.paperLinesFed, before.paperLinesFed + 3);
    EXPECT_EQ(after.batchCloses, before.batchCloses + 1);
    // With the bottom position, the info line is the last line the journal printed.
    EXPECT_EQ(after.journal.back().text, "TESEKKURLER");
}

}  // namespace
}  // namespace kvtest
