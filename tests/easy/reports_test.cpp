// Reports: the parameters each printing export sends, and the report data
// read back into the caller's records, plain and as integers.
#include <cstring>
#include <string>

#include "export_cases.h"

namespace {

using kvtest::Capture;
using kvtest::ExportTest;
using kvtest::RefusalTest;
using kvtest::kTerminal;
using kvtest::Read;

// The case lambdas capture nothing, so the records they fill live at namespace scope, where the
// tests can read them.
TOldDailyData oldDaily;
TPluSaleRecord pluSale;
cs_plu_sale_record csPluSale;
TDailyData daily;
cs_daily_data csDaily;

// Given as day, month, year. A date is sent as day * 10000 + month * 100 + the year's last two
// digits, so 1.1.2026 becomes 10126 and 31.1.2026 becomes 310126.
constexpr TFiscalReportDate kJanuaryFirst{1, 1, 2026};
constexpr TFiscalReportDate kJanuaryLast{31, 1, 2026};

// Each case names an export, the command type it must send and its exact parameters. X reports use
// type 1 for the day and 2 for PLUs, Z reports of PLUs use type 3, and the daily Z sends an empty
// object; the all-PLU reports send the range 1 to 100. Fiscal reports are types 1 to 4. Data
// queries pick the record by index: 16 for a Z's fiscal report, 15 for PLU sales, 11 and 12 for
// the current and a past day. The plain and integer forms send the same request.
const kvtest::ExportCase kReportExports[] = {
    {"DailyX", KV_print_daily_Xreport, kv::CommandType::XOrZReport,
     R"({"type":1,"param1":0,"param2":0,"param3":0,"param4":0})"},
    {"XOfAllPlus", KV_print_Xreport_all_PLUs, kv::CommandType::XOrZReport,
     R"({"type":2,"param1":1,"param2":100,"param3":0,"param4":0})"},
    {"XOfPlus", [](const char* t) { return KV_print_Xreport_between_PLUs(t, 7, 9); }, kv::CommandType::XOrZReport,
     R"({"type":2,"param1":7,"param2":9,"param3":0,"param4":0})"},
    {"DailyZ", KV_print_daily_Zreport, kv::CommandType::DailyZReport, "{}"},
    {"ZOfAllPlus", KV_print_Zreport_all_PLUs, kv::CommandType::XOrZReport,
     R"({"type":3,"param1":1,"param2":100,"param3":0,"param4":0})"},
    {"ZOfPlus", [](const char* t) { return KV_print_Zreport_between_PLUs(t, 5, 20); }, kv::CommandType::XOrZReport,
     R"({"type":3,"param1":5,"param2":20,"param3":0,"param4":0})"},
    {"FiscalOfZNumbers", [](const char* t) { return KV_print_fiscal_report_between_ZNo(t, 3, 12); },
     kv::CommandType::FiscalMemoryReport, R"({"type":1,"param1":3,"param2":12})"},
    {"FiscalOfDates",
     [](const char* t) { return KV_print_fiscal_report_between_dates(t, kJanuaryFirst, kJanuaryLast); },
     kv::CommandType::FiscalMemoryReport, R"({"type":2,"param1":10126,"param2":310126})"},
    {"FiscalCurrent", KV_print_current_fiscal_report, kv::CommandType::FiscalMemoryReport,
     R"({"type":3,"param1":0,"param2":0})"},
    {"FiscalPast", KV_print_past_fiscal_report, kv::CommandType::FiscalMemoryReport,
     R"({"type":4,"param1":0,"param2":0})"},
    {"FiscalReportOfAZ", [](const char* t) { return KV_get_fiscal_report(t, 12, &oldDaily); },
     kv::CommandType::DataQuery, R"({"index":16,"param1":12,"param2":0,"param3":0,"param4":0})"},
    {"PluSales", [](const char* t) { return KV_get_plu_sale_record(t, 2, &pluSale); }, kv::CommandType::DataQuery,
     R"({"index":15,"param1":2,"param2":0,"param3":0,"param4":0})"},
    {"PluSalesAsIntegers", [](const char* t) { return CS_KV_get_plu_sale_record(t, 2, &csPluSale); },
     kv::CommandType::DataQuery, R"({"index":15,"param1":2,"param2":0,"param3":0,"param4":0})"},
    {"CurrentDay", [](const char* t) { return KV_get_current_daily_fiscal_data(t, &daily); },
     kv::CommandType::DataQuery, R"({"index":11,"param1":0,"param2":0,"param3":0,"param4":0})", 10000, 4096},
    {"PastDay", [](const char* t) { return KV_get_old_daily_fiscal_data(t, 4, &daily); }, kv::CommandType::DataQuery,
     R"({"index":12,"param1":4,"param2":0,"param3":0,"param4":0})", 10000, 4096},
    {"CurrentDayAsIntegers", [](const char* t) { return CS_KV_get_current_daily_fiscal_data(t, &csDaily); },
     kv::CommandType::DataQuery, R"({"index":11,"param1":0,"param2":0,"param3":0,"param4":0})", 10000, 4096},
    {"PastDayAsIntegers", [](const char* t) { return CS_KV_get_old_daily_fiscal_data(t, 4, &csDaily); },
     kv::CommandType::DataQuery, R"({"index":12,"param1":4,"param2":0,"param3":0,"param4":0})", 10000, 4096},
};
KV_EXPORT_CASES(Report, kReportExports);

// Bad arguments are refused with -1: negative PLU or Z numbers, an impossible day or month, a year
// outside the date field, a null record and a negative past day.
const kvtest::RefusalCase kReportRefusals[] = {
    {"NegativePlu", [](const char* t) { return KV_print_Xreport_between_PLUs(t, -1, 9); }, -1},
    {"NegativeLastPlu", [](const char* t) { return KV_print_Zreport_between_PLUs(t, 1, -9); }, -1},
    {"NegativeZ", [](const char* t) { return KV_print_fiscal_report_between_ZNo(t, -3, 12); }, -1},
    {"ThirteenthMonth", [](const char* t) { return KV_print_fiscal_report_between_dates(t, {1, 13, 2026}, kJanuaryLast); },
     -1},
    {"DayZero", [](const char* t) { return KV_print_fiscal_report_between_dates(t, kJanuaryFirst, {0, 1, 2026}); }, -1},
    {"YearBeyondTheField", [](const char* t) { return KV_print_fiscal_report_between_dates(t, kJanuaryFirst, {1, 1, 2126}); },
     -1},
    // day x 10000 would not fit 32 bits.
    {"HugeDay", [](const char* t) { return KV_print_fiscal_report_between_dates(t, {2000000, 1, 2026}, kJanuaryLast); },
     -1},
    {"NoFiscalRecord", [](const char* t) { return KV_get_fiscal_report(t, 1, nullptr); }, -1},
    {"NegativeFiscalZ", [](const char* t) { return KV_get_fiscal_report(t, -1, &oldDaily); }, -1},
    {"NoPluRecord", [](const char* t) { return KV_get_plu_sale_record(t, 1, nullptr); }, -1},
    {"NoCsPluRecord", [](const char* t) { return CS_KV_get_plu_sale_record(t, 1, nullptr); }, -1},
    {"NoDailyRecord", [](const char* t) { return KV_get_current_daily_fiscal_data(t, nullptr); }, -1},
    {"NoCsDailyRecord", [](const char* t) { return CS_KV_get_old_daily_fiscal_data(t, 1, nullptr); }, -1},
    {"NegativePastDay", [](const char* t) { return KV_get_old_daily_fiscal_data(t, -1, &daily); }, -1},
};
KV_REFUSAL_CASES(Report, kReportRefusals);

// Closes each successful reply with the serial, status 0 and its response.
constexpr const char* kOkTail = R"("terminal Seri no":"QR0000000001","status":0,"response":"OK"})";
// Status 60: the print exports return it as KV_ERROR_NO_RECORD_FOUND_FOR_REPORT, while the data
// exports return -1, zero the record and keep the response as the last error.
constexpr const char* kNoRecord = R"({"terminal Seri no":"QR0000000001","status":60,"response":"Rapor için kayıt bulunamadı"})";

std::string Ok(const std::string& members)
{
    // A comma is always added, so members must not be empty.
    return "{" + members + "," + kOkTail;
}

// A daily-data reply: three sections (the arrays' other entries as the
// register sends them, empty), two currencies, two VAT rates.
std::string DailyReply(const std::string& sections = R"("section amount":[1050,200,3],)"
                                                     R"("section name":["GIDA","TEKSTIL","KIRTASIYE"],)"
                                                     R"("section qty":[150,100,1],)")
{
    // The sections argument replaces the three section arrays whole and must end with a comma.
    // Amounts and quantities are in hundredths (cash total 125375 is 1253.75) and currency totals
    // in ten-thousandths (15000 is 1.5).
    return Ok(R"("index":17,"date":260305,"time":1405,"receipt no":12,"z no":4,"ej no":1,)"
              R"("surcharge qty":200,"discount qty":100,"item cancel qty":0,)"
              R"("fiscal receipt num":11,"nonfiscal receipt num":1,"sale Receipt num":10,"void receipt num":1,)"
              R"("invioce receipt num":1,"food receipt num":0,"parking receipt num":0,)" +
              sections +
              R"("surcharge total":150,"discount total":25,"cash total":125375,"credit total":0,)"
              R"("credit card total":4550,"currency total":[15000,20001],"currency name":["USD","EUR"],)"
              R"("currency total in local":[489000,700],"void receipt total":995,"item cancel total":0,)"
              R"("invioce receipt total":0,"food receipt total":0,"vat total":[1000,2000],"vat rate":[100,1800],)"
              R"("vat total vat":[10,305],"z total":129925,"z total vat":315,"cumulative total":5000000,)"
              R"("cumulative vat":42000)");
}

class ReportTest : public kvtest::EasyTest {
protected:
    ReportTest() { StartWith(); }
};

TEST_F(ReportTest, APrintedReportGivesTheRegistersRefusal)
{
    // Each export consumes one queued reply; status 60 becomes the report error code.
    transport->replies.push_back(kNoRecord);
    EXPECT_EQ(Quietly([] { return KV_print_daily_Xreport(kTerminal); }), KV_ERROR_NO_RECORD_FOUND_FOR_REPORT);
    // A print export writes the raw reply to printed.out, behind the name of the routine that sent
    // it.
    EXPECT_EQ(printed.out, std::string("_KV_print_XZ_report JSON RESPONSE: ") + kNoRecord + "\n");
    transport->replies.push_back(kvtest::kOkReply);
    EXPECT_EQ(Quietly([] { return KV_print_daily_Zreport(kTerminal); }), 0);
    EXPECT_EQ(printed.out, std::string("KV_print_Zreport JSON RESPONSE: ") + kvtest::kOkReply + "\n");
    transport->replies.push_back(kvtest::kOkReply);
    EXPECT_EQ(Quietly([] { return KV_print_current_fiscal_report(kTerminal); }), 0);
    EXPECT_EQ(printed.out, std::string("KV_print_fiscal_memory_report JSON RESPONSE: ") + kvtest::kOkReply + "\n");
}

TEST_F(ReportTest, TheFiscalReportOfAZIsCopiedAsSent)
{
    const std::string reply = Ok(R"("index":22,"z index":4,"ej no":1,"date":260305,"time":2359,"z total":129925,)"
                                 R"("z total vat":315,"cumulative total":5000000,"cumulative vat":42000)");
    transport->replies.push_back(reply);
    // 0x5A fills the record so that any byte the export leaves alone would show.
    std::memset(&oldDaily, 0x5A, sizeof oldDaily);
    EXPECT_EQ(Quietly([] { return KV_get_fiscal_report(kTerminal, 4, &oldDaily); }), 0);
    EXPECT_EQ(printed.out, "KV_get_old_daily_result JSON RESPONSE: " + reply + "\n");
    // The eight members are copied unscaled, in record order: z index, ej no, date, time, z total,
    // z total vat, cumulative total, cumulative vat.
    const TOldDailyData expected{4, 1, 260305, 2359, 129925, 315, 5000000, 42000};
    EXPECT_EQ(std::memcmp(&oldDaily, &expected, sizeof expected), 0);

    std::memset(&oldDaily, 0x5A, sizeof oldDaily);
    transport->replies.push_back(kNoRecord);
    EXPECT_EQ(Quietly([] { return KV_get_fiscal_report(kTerminal, 5, &oldDaily); }), -1);
    // On failure the record is cleared to zero rather than left holding the 0x5A fill.
    EXPECT_TRUE(kvtest::AllZero(oldDaily));
    EXPECT_STREQ(KV_get_last_error(kTerminal), "Rapor için kayıt bulunamadı");
}

TEST_F(ReportTest, PluSalesAreScaledAndRoundedAsIntegers)
{
    const std::string reply = Ok(R"("index":21,"pluNo":2,"qty":2500,"amount":4567)");
    transport->replies.push_back(reply);
    // Quantity is in thousandths and amount in hundredths: 2500 reads as 2.5 and 4567 as 45.67.
    EXPECT_EQ(Quietly([] { return KV_get_plu_sale_record(kTerminal, 2, &pluSale); }), 0);
    EXPECT_EQ(printed.out, "KV_get_plu_sale_record JSON RESPONSE: " + reply + "\n");
    EXPECT_EQ(Read(pluSale.plu_no), 2);
    EXPECT_DOUBLE_EQ(Read(pluSale.qty), 2.5);
    EXPECT_DOUBLE_EQ(Read(pluSale.amount), 45.67);

    transport->replies.push_back(reply);
    // The integer form copies the raw values, 2500 and 4567.
    EXPECT_EQ(Quietly([] { return CS_KV_get_plu_sale_record(kTerminal, 2, &csPluSale); }), 0);
    EXPECT_EQ(csPluSale.plu_no, 2);
    EXPECT_EQ(csPluSale.qty, 2500);
    EXPECT_EQ(csPluSale.amount, 4567);

    std::memset(&csPluSale, 0x5A, sizeof csPluSale);
    transport->replies.push_back(kNoRecord);
    EXPECT_EQ(Quietly([] { return CS_KV_get_plu_sale_record(kTerminal, 2, &csPluSale); }), -1);
    // As with the plain records, a failed integer read zeroes the record.
    EXPECT_TRUE(kvtest::AllZero(csPluSale));
}

TEST_F(ReportTest, TheDayIsReadWithItsListsUpToTheirCounts)
{
    transport->replies.push_back(DailyReply());
    std::memset(&daily, 0x5A, sizeof daily);
    EXPECT_EQ(Quietly([] { return KV_get_current_daily_fiscal_data(kTerminal, &daily); }), 0);
    // Unlike the other reads, the daily data prints no raw reply.
    EXPECT_EQ(printed.out, "") << "the daily data print no raw reply";
    EXPECT_EQ(Read(daily.curr_date), 260305);
    EXPECT_EQ(Read(daily.z_no), 4);
    // Surcharge qty 200, in hundredths, reads as 2.0; cash total 125375 as 1253.75; cumulative vat
    // 42000 as 420.0.
    EXPECT_DOUBLE_EQ(Read(daily.surcharge_quantity), 2.0);
    EXPECT_EQ(Read(daily.void_receipt_num), 1);
    EXPECT_DOUBLE_EQ(Read(daily.cash_total), 1253.75);
    EXPECT_DOUBLE_EQ(Read(daily.cumulative_vat), 420.0);
    EXPECT_EQ(Read(daily.section_entry_count), 3);
    EXPECT_DOUBLE_EQ(Read(daily.section_amount[0]), 10.5);
    EXPECT_STREQ(daily.section_name[2], "KIRTASIYE");
    EXPECT_DOUBLE_EQ(Read(daily.section_quantity[1]), 1.0);
    // Entries beyond the count of three are zero rather than 0x5A.
    for (int i = 3; i < 12; ++i) {
        EXPECT_EQ(Read(daily.section_amount[i]), 0.0) << i;
        EXPECT_EQ(daily.section_name[i][0], '\0') << i;
    }
    EXPECT_EQ(Read(daily.currency_entry_count), 2);
    EXPECT_DOUBLE_EQ(Read(daily.currency_total[0]), 1.5);
    EXPECT_STREQ(daily.currency_name[1], "EUR");
    EXPECT_EQ(Read(daily.vat_entry_count), 2);
    EXPECT_DOUBLE_EQ(Read(daily.vat_rate[1]), 18.0);
}

TEST_F(ReportTest, AsIntegersCurrencyTotalsAreInTenThousandthsAndTheRestInHundredths)
{
    transport->replies.push_back(DailyReply());
    std::memset(&csDaily, 0x5A, sizeof csDaily);
    EXPECT_EQ(Quietly([] { return CS_KV_get_old_daily_fiscal_data(kTerminal, 4, &csDaily); }), 0);
    // Integers stay as the register sent them: hundredths for amounts and quantities,
    // ten-thousandths for currency totals, and 1405 for the time.
    EXPECT_EQ(csDaily.curr_time, 1405);
    EXPECT_EQ(csDaily.surcharge_quantity, 200);
    EXPECT_EQ(csDaily.cash_total, 125375);
    EXPECT_EQ(csDaily.cumulative_total, 5000000);
    EXPECT_EQ(csDaily.section_entry_count, 3);
    EXPECT_EQ(csDaily.section_amount[0], 1050);
    EXPECT_EQ(csDaily.section_quantity[0], 150);
    EXPECT_STREQ(csDaily.section_name[1], "TEKSTIL");
    EXPECT_EQ(csDaily.section_amount[3], 0);
    EXPECT_EQ(csDaily.currency_total[0], 15000);
    EXPECT_EQ(csDaily.currency_total[1], 20001);
    EXPECT_EQ(csDaily.currency_totalinlocal[0], 489000);
    EXPECT_STREQ(csDaily.currency_name[0], "USD");
    EXPECT_EQ(csDaily.vat_total[1], 2000);
    EXPECT_EQ(csDaily.vat_rate[1], 1800);
    EXPECT_EQ(csDaily.vat_totalvat[1], 305);
    // The third VAT entry lies beyond the count of two and is zero.
    EXPECT_EQ(csDaily.vat_rate[2], 0);

    std::memset(&csDaily, 0x5A, sizeof csDaily);
    transport->replies.push_back(kNoRecord);
    EXPECT_EQ(Quietly([] { return CS_KV_get_current_daily_fiscal_data(kTerminal, &csDaily); }), -1);
    // A failed integer daily read zeroes the whole record.
    EXPECT_TRUE(kvtest::AllZero(csDaily));
}

// More sections than the record holds: the count says so, the record keeps
// its twelve. Lists that disagree with their count leave nothing beyond it.
TEST_F(ReportTest, ListsBeyondTheRecordsRoomOrTheirCountAreNotKept)
{
    // Fourteen sections against the record's twelve.
    std::string amounts, names;
    for (int i = 1; i <= 14; ++i) {
        amounts += (i > 1 ? "," : "") + std::to_string(i * 100);
        names += std::string(i > 1 ? "," : "") + "\"S" + std::to_string(i) + "\"";
    }
    transport->replies.push_back(DailyReply(R"("section amount":[)" + amounts + R"(],"section name":[)" + names +
                                            R"(],"section qty":[1,2,3,4,5,6,7,8,9,10,11,12,13,14],)"));
    std::memset(&daily, 0x5A, sizeof daily);
    EXPECT_EQ(Quietly([] { return KV_get_current_daily_fiscal_data(kTerminal, &daily); }), 0);
    // The count reports all 14; the twelfth amount, 1200, reads as 12.0, and its name is S12.
    EXPECT_EQ(Read(daily.section_entry_count), 14);
    EXPECT_DOUBLE_EQ(Read(daily.section_amount[11]), 12.0);
    EXPECT_STREQ(daily.section_name[11], "S12");
    EXPECT_EQ(Read(daily.currency_entry_count), 2) << "what follows the sections is intact";
    // These lists disagree: one amount against three names and three quantities.
    transport->replies.push_back(DailyReply(R"("section amount":[100],"section name":["A","B","C"],)"
                                            R"("section qty":[1,2,3],)"));
    EXPECT_EQ(Quietly([] { return CS_KV_get_current_daily_fiscal_data(kTerminal, &csDaily); }), 0);
    // The count is 1 here, and names and quantities beyond it are left empty and zero.
    EXPECT_EQ(csDaily.section_entry_count, 1);
    EXPECT_STREQ(csDaily.section_name[0], "A");
    EXPECT_EQ(csDaily.section_name[1][0], '\0');
    EXPECT_EQ(csDaily.section_quantity[1], 0);
}

}  // namespace
