// Reports, the electronic journal, the logo, information receipts and the
// peripherals end to end: the easy API's calls reach a virtual register
// through the JSON interface and the daemon, and the register's model shows
// their effect.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bmp_image.h"
#include "own_register_test.h"

namespace kvtest {
namespace {

// Adds nothing to OwnRegisterTest, so each test in this file starts on a fresh, paired register of
// its own with an empty journal and day.
class ReportsEndToEnd : public OwnRegisterTest {};

// The register's journal lines from the given one on.
std::vector<std::string> JournalTexts(const kv::ModelState& s, std::size_t from = 0)
{
    // The model's journal lines are copied as plain texts so that a test can compare them whole
    // with what the EJ query handles return; from=0 takes every line the register has printed.
    std::vector<std::string> texts;
    for (std::size_t k = from; k < s.journal.size(); ++k)
        texts.push_back(s.journal[k].text);
    return texts;
}

// Commands of the type the register has received.
std::size_t Received(kv::VirtualRegister& reg, kv::CommandType commandType)
{
    // This reads the register's own log of the frames it handled, not the model, so it counts
    // commands even when they leave no trace in the model's state.
    const std::vector<kv::JournalEntry> entries = reg.journal().Entries();
    // Only Request entries count, so a command with several logged events is counted once. The
    // journal keeps the command type as a raw number, hence ToUnderlying. count_if gives a signed
    // count, which is cast for comparison with unsigned literals such as 3u.
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const kv::JournalEntry& e) {
        return e.event == kv::JournalEvent::Request && e.commandType == kv::ToUnderlying(commandType);
    }));
}

TEST_F(ReportsEndToEnd, XReportsArePrinted)
{
    EXPECT_EQ(Quietly([&] { return KV_print_daily_Xreport(T()); }), 0);
    EXPECT_EQ(Quietly([&] { return KV_print_Xreport_all_PLUs(T()); }), 0);
    EXPECT_EQ(Quietly([&] { return KV_print_Xreport_between_PLUs(T(), 1, 2); }), 0);
    // Each of the three X report calls above sends one XOrZReport command, so a count of 3 shows
    // that none was merged or sent twice.
    EXPECT_EQ(Received(*reg, kv::CommandType::XOrZReport), 3u);
    EXPECT_TRUE(model->State().zReports.empty()) << "the day stays open";
    // The current fiscal report is refused while the model holds no Z report; after a Z report the
    // same call returns 0, as the next test shows.
    EXPECT_EQ(Quietly([&] { return KV_print_current_fiscal_report(T()); }), KV_ERROR_NO_RECORD_FOUND_FOR_REPORT)
        << "no Z report yet";
}

TEST_F(ReportsEndToEnd, AZReportClosesTheDayAndIsReadBack)
{
    // An information receipt opened before the Z report puts one non-fiscal receipt into the day
    // that the Z report closes, which the checks below read back.
    ASSERT_EQ(Quietly([&] { return KV_bill_info_receipt(T(), "1234567890", "ABC", 42); }), 0);
    ASSERT_EQ(Quietly([&] { return KV_print_daily_Zreport(T()); }), 0);
    const kv::ModelState s = model->State();
    ASSERT_EQ(s.zReports.size(), 1u);
    // The Z number is taken from the model, not assumed, and every read-back below is checked
    // against it.
    const int zNo = s.zReports.back().zNo;

    TOldDailyData old{};
    ASSERT_EQ(Quietly([&] { return KV_get_fiscal_report(T(), zNo, &old); }), 0);
    EXPECT_EQ(old.z_index, zNo);
    TDailyData past{};
    ASSERT_EQ(Quietly([&] { return KV_get_old_daily_fiscal_data(T(), zNo, &past); }), 0);
    EXPECT_EQ(past.z_no, zNo);
    EXPECT_EQ(past.nonfiscal_receipt_num, 1);
    EXPECT_EQ(past.section_entry_count, 12) << "the day's reply fits its buffer whole";
    // Index 0 of the record holds the model's section with id 1, so the record's entries start at
    // the first section.
    EXPECT_STREQ(past.section_name[0], s.sections.at(1).descr.c_str());
    cs_daily_data today{};
    ASSERT_EQ(Quietly([&] { return CS_KV_get_current_daily_fiscal_data(T(), &today); }), 0);
    EXPECT_EQ(today.z_no, s.zNo);
    // The register's current day opened with the Z report, so its counters start again: the
    // non-fiscal receipt counted above is not in it.
    EXPECT_EQ(today.nonfiscal_receipt_num, 0);
    TEJDetailsData details{};
    ASSERT_EQ(Quietly([&] { return KV_get_EJ_detail_report(T(), &details); }), 0);
    EXPECT_EQ(details.last_z_z_no, zNo);
    EXPECT_EQ(Quietly([&] { return KV_print_fiscal_report_between_ZNo(T(), zNo, zNo); }), 0);
    EXPECT_EQ(Quietly([&] { return KV_print_current_fiscal_report(T()); }), 0);
    EXPECT_EQ(Quietly([&] { return KV_print_EJ_report(T(), EJ_REPORT_MODE_ALL); }), 0);
}

// Reads a handle's lines until the range ends, and frees them and it.
std::vector<std::string> ReadAll(ej_query_handle* handle)
{
    std::vector<std::string> lines;
    for (;;) {
        char* line = nullptr;
        int result = 0;
        CaptureStdout([&] { result = KV_get_next_EJ_line(handle, &line); });
        // A non-zero result ends the loop whatever its value, so an unexpected error fails the
        // expectation but cannot loop forever. Only the end code with a null line is a clean end.
        if (result != 0) {
            EXPECT_EQ(result, KV_EJ_REPORT_END);
            EXPECT_EQ(line, nullptr);
            break;
        }
        // Each line is owned by the caller and is released with std::free right after it is
        // copied. The handle is freed once the loop ends, so the caller must not use it after
        // ReadAll returns.
        lines.emplace_back(line);
        std::free(line);
    }
    std::free(handle);
    return lines;
}

TEJReportDate Moment(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    // struct tm counts months from 0 and years from 1900. For example, 14:05 on the 3rd of the
    // third month gives tm_mon 2, stored as 3, and tm_year 125, stored as 2025. The fields go
    // minute, hour, day, month, year.
    return {local.tm_min, local.tm_hour, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

TEST_F(ReportsEndToEnd, TheJournalOfAnInformationReceiptIsReadLineByLine)
{
    const TFiscalReportDate due{15, 9, 2025};
    ASSERT_EQ(Quietly([&] { return KV_collection_info_receipt(T(), "ELEKTRIK", "ABONE42", 125.5, "EYLUL", &due); }),
              0);
    const kv::ModelState s = model->State();
    const std::vector<std::string> printed = JournalTexts(s);
    ASSERT_FALSE(printed.empty());
    EXPECT_NE(std::find(printed.begin(), printed.end(), "ABONE42"), printed.end());
    // The receipt's first journal line gives the Z and receipt numbers for the query. This
    // register printed nothing else, so the whole model journal is this receipt.
    const kv::EjLine& first = s.journal.front();

    // By Z and receipt number: the receipt's lines, in order.
    ej_query_handle* handle = nullptr;
    ASSERT_EQ(Quietly([&] {
                  // The start and end of the range are the same receipt, so the handle must yield
                  // exactly the receipt's lines and no neighbour's.
                  return KV_get_EJ_report_handle_between_Z_ReceiptNo(T(), EJ_REPORT_MODE_ALL, first.zNo,
                                                                     first.receiptNo, first.zNo, first.receiptNo,
                                                                     &handle);
              }),
              0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->next_line, 1) << "journal lines count from 1";
    EXPECT_EQ(ReadAll(handle), printed);

    // Between two moments around it (hours apart, whatever the zone's summer time).
    const std::time_t now = model->Now();
    handle = nullptr;
    ASSERT_EQ(Quietly([&] {
                  // The window is six hours wide around the model's clock, not the host's, so a
                  // shift of an hour in local time cannot push the receipt out of it.
                  return KV_get_EJ_report_handle_between_dates(T(), EJ_REPORT_MODE_ALL, Moment(now - 3 * 3600),
                                                               Moment(now + 3 * 3600), &handle);
              }),
              0);
    EXPECT_EQ(ReadAll(handle), printed);
}

TEST_F(ReportsEndToEnd, AConvertedLogoIsProgrammed)
{
    // 16 x 8, black in the left half.
    const Bmp black{.width = 16, .rows = std::vector<std::vector<uint8_t>>(8, {0x00, 0xFF})};
    // Each row is the two bytes 0x00, 0xFF: the first byte covers the 8 left pixels and the second
    // the 8 right ones.
    const std::vector<uint8_t> bmp = black.Bytes();
    logo_args logo{};
    uint16_t width = 0, bands = 0;
    uint32_t size = 0;
    ASSERT_EQ(Quietly([&] { return KV_External_bmpToData(bmp.data(), logo.data, &width, &bands, &size); }), 0);
    logo.status = 1;
    logo.location = 1;
    logo.width = width;
    // The conversion reports height in bands, so the logo's height is bands times 8. The single
    // band of this 8-row image gives 8.
    logo.height = bands * 8;
    ASSERT_EQ(Quietly([&] { return KV_program_merchant_logo(T(), &logo); }), 0);

    const kv::ModelState::Logo programmed = model->State().logo;
    EXPECT_EQ(programmed.width, 16);
    EXPECT_EQ(programmed.height, 8);
    ASSERT_EQ(programmed.raster.size(), sizeof logo.data);
    // The 16 columns of the one band read eight bytes of 0xFF, then eight zeros: the black left
    // half is set and the white right half is clear.
    EXPECT_EQ(std::vector<uint8_t>(programmed.raster.begin(), programmed.raster.begin() + 16),
              std::vector<uint8_t>({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ReportsEndToEnd, InformationReceiptsAreRecorded)
{
    ASSERT_EQ(Quietly([&] { return KV_bill_info_receipt(T(), "1234567890", "XYZ", 98765); }), 0);
    const kv::ModelState s = model->State();
    EXPECT_EQ(s.day.nonfiscalReceipts, 1);
    EXPECT_EQ(s.day.invoiceReceipts, 1);
    const std::vector<std::string> printed = JournalTexts(s);
    // The bill's two fields, "XYZ" and 98765, end up joined in one journal line at the register.
    EXPECT_NE(std::find(printed.begin(), printed.end(), "XYZ98765"), printed.end());
    EXPECT_EQ(Quietly([&] { return KV_ebill_info_receipt(T(), "1234567890", 5); }), 0);
    EXPECT_EQ(Quietly([&] { return KV_advance_info_receipt(T(), "1234567890", "AHMET", 10.0); }), 0);
    // Advance amounts are kept in hundredths: 10.0 becomes 1000.
    EXPECT_EQ(model->State().day.advanceTotal, 1000);
}

TEST_F(ReportsEndToEnd, DisplaysPrinterAndDrawerReachTheRegister)
{
    EXPECT_EQ(Quietly([&] { return KV_print_main_lcd_text(T(), "HOŞ", "GELDİNİZ", 1); }), 0);
    // The model keeps only the last text shown, which is the second line, converted from UTF-8.
    EXPECT_EQ(model->State().displayText, "GELD\xDDN\xDDZ") << "ISO-8859-9 at the register";
    EXPECT_EQ(Quietly([&] { return KV_print_customer_lcd_text(T(), "5,00"); }), 0);
    // A customer display text is padded with spaces to 32 characters: 4 characters of "5,00" plus
    // 28 spaces.
    EXPECT_EQ(model->State().displayText, "5,00" + std::string(28, ' '));
    EXPECT_EQ(Quietly([&] { return KV_open_drawer(T()); }), 0);
    EXPECT_EQ(Quietly([&] { return KV_feed_printer_paper(T(), 3); }), 0);
    EXPECT_EQ(Quietly([&] { return KV_bank_batch_close(T()); }), 0);
    EXPECT_EQ(Quietly([&] { return KV_print_info_lines(T(), INFO_LINE_POS_BOTTOM, 1, "TESEKKURLER"); }), 0);
    const kv::ModelState s = model->State();
    EXPECT_EQ(s.drawerOpenings, 1);
    EXPECT_EQ(s.paperLinesFed, 3);
    EXPECT_EQ(s.batchCloses, 1);
    // The info line is the last thing printed, after the drawer, paper feed and batch close, so it
    // is the journal's final line.
    EXPECT_EQ(s.journal.back().text, "TESEKKURLER");
}

}  // namespace
}  // namespace kvtest
