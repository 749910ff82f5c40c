// X, Z and fiscal-memory reports, and the report data read back: the fiscal
// report of a Z, the sales of a PLU, the daily data.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "command_runner.h"
#include "request_dates.h"

namespace kv::easy {
namespace {

// The PLU range of the all-PLU reports.
constexpr int kFirstPlu = 1;
// The all-PLU X and Z reports cover PLUs 1 to 100.
constexpr int kLastPlu = 100;

// Report types of the X/Z command (11) and of the fiscal-memory command (13).
enum XZReportType : int32_t { kXReport = 1, kXReportOfPlus = 2, kZReportOfPlus = 3 };
enum FiscalReportType : int32_t { kFiscalByZNo = 1, kFiscalByDates = 2, kFiscalCurrent = 3, kFiscalPast = 4 };

// Carries the caller's report type and up to four numbers. The fiscal-memory command sends only
// the first two numbers.
struct ReportIn {
    int32_t type;
    int32_t param1, param2, param3, param4;
};

// All four numbers are checked, including the zeros that KV_print_fiscal_memory_report passes for
// the third and fourth.
bool NumbersNotNegative(const ReportIn& in)
{
    return in.param1 >= 0 && in.param2 >= 0 && in.param3 >= 0 && in.param4 >= 0;
}

constexpr Command<ReportIn, report_args> kXZReport{
    .shape = {.label = "_KV_print_XZ_report", .type = CommandType::XOrZReport},
    .fill =
        [](const ReportIn& in, report_args& r) {
            // The arguments are copied before the check. When the filler refuses, r is still
            // filled but the result is false.
            r = {in.type, in.param1, in.param2, in.param3, in.param4};
            return NumbersNotNegative(in);
        },
};

// The plain Z report is a command of its own that takes no input and has no data.
constexpr Command<NoInput, EmptyData> kZReport{
    .shape = {.label = "KV_print_Zreport", .type = CommandType::DailyZReport}};

constexpr Command<ReportIn, fiscal_memory_report_args> kFiscalMemoryReport{
    .shape = {.label = "KV_print_fiscal_memory_report", .type = CommandType::FiscalMemoryReport},
    .fill =
        [](const ReportIn& in, fiscal_memory_report_args& r) {
            // Only the type and the first two numbers go into the arguments, but the check still
            // looks at all four.
            r = {in.type, in.param1, in.param2};
            return NumbersNotNegative(in);
        },
};

// The report type is passed on unchecked, and only the numbers are tested for sign.
int _KV_print_XZ_report(const char* terminal, int32_t type, int32_t param1, int32_t param2, int32_t param3,
                        int32_t param4)
{
    return RunCommand(kXZReport, terminal, ReportIn{type, param1, param2, param3, param4});
}

int KV_print_fiscal_memory_report(const char* terminal, int32_t type, int32_t param1, int32_t param2)
{
    return RunCommand(kFiscalMemoryReport, terminal, ReportIn{type, param1, param2, 0, 0});
}

// Dates that do not make a request date go as -1, which the filler refuses.
int32_t DateOrRefused(const TFiscalReportDate& d)
{
    // For example, a year of 1999 or a month of 13 becomes -1. NumbersNotNegative then refuses it,
    // so no fiscal report is printed.
    return RequestDate(d.day, d.month, d.year).value_or(-1);
}

// Only param1, which holds the Z number or PLU number, is checked.
bool NumberNegative(const QueryParams& in)
{
    return in.param1 < 0;
}

// Checks the Z number through NumberNegative, so a negative z_no is refused.
constexpr auto kFiscalReport =
    RecordQuery<TOldDailyData>("KV_get_old_daily_result", kQueryOldDailyData, {NumberNegative});
constexpr auto kPluSaleRecord = RecordQuery<TPluSaleRecord>("KV_get_plu_sale_record", kQueryPluSale, {NumberNegative});

// The first count entries of a group (at most the room of its arrays).
std::size_t Entries(int32_t count, std::size_t room)
{
    // The clamp runs in 64 bits so that room, a size_t, converts safely. A count of -3 gives 0,
    // and 20 with a room of 12 gives 12.
    return static_cast<std::size_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(room)));
}

// Zeroes the entries of an array of the record from count on: a reply whose
// lists differ in length leaves none beyond its count.
void ClearBeyond(TDailyData& d, std::size_t offset, std::size_t entrySize, std::size_t room, int32_t count)
{
    // For example, a room of 12 and a count of 5 zero entries 5 to 11. A count at or above the
    // room zeroes nothing.
    const std::size_t kept = Entries(count, room);
    std::memset(reinterpret_cast<unsigned char*>(&d) + offset + kept * entrySize, 0, (room - kept) * entrySize);
}

// Takes the offset, the entry size and the array length from TDailyData's declaration, so each
// call stays in step with the struct.
#define KV_CLEAR_BEYOND(d, field, count) \
    ClearBeyond(d, offsetof(TDailyData, field), sizeof(TDailyData::field[0]), \
                std::extent_v<decltype(TDailyData::field)>, count)

int DeliverDailyData(const char*, const TDailyData& working, TDailyData& out)
{
    // The working record is copied whole first. Each group's three arrays are then cleared past
    // that group's own count.
    std::memcpy(&out, &working, sizeof out);
    KV_CLEAR_BEYOND(out, section_amount, out.section_entry_count);
    KV_CLEAR_BEYOND(out, section_name, out.section_entry_count);
    KV_CLEAR_BEYOND(out, section_quantity, out.section_entry_count);
    KV_CLEAR_BEYOND(out, currency_total, out.currency_entry_count);
    KV_CLEAR_BEYOND(out, currency_name, out.currency_entry_count);
    KV_CLEAR_BEYOND(out, currency_totalinlocal, out.currency_entry_count);
    KV_CLEAR_BEYOND(out, vat_total, out.vat_entry_count);
    KV_CLEAR_BEYOND(out, vat_rate, out.vat_entry_count);
    KV_CLEAR_BEYOND(out, vat_totalvat, out.vat_entry_count);
    return 0;
}
#undef KV_CLEAR_BEYOND

// The daily data's reply runs long (12 section names and more).
template <int Kind>
constexpr DataQuery<TDailyData, TDailyData> kDailyData{
    .shape = {.type = CommandType::DataQuery,
              .reply = ReplyMode::Parsed,
              .queryKind = Kind,
              .replySize = kListReplyBufferSize,
              .clear = Clear::AfterSend},
    .checks = {{NumberNegative}},
    .deliver = DeliverDailyData,
};

int get_daily_fiscal_data(const char* terminal, bool past, int32_t zNo, TDailyData* data)
{
    // The past data sends the Z number as param1, and the current data sends default parameters.
    if (past)
        return RunCommand(kDailyData<kQueryPastDailyData>, terminal, QueryParams{.param1 = zNo}, data);
    return RunCommand(kDailyData<kQueryCurrentDailyData>, terminal, QueryParams{}, data);
}

// Scales by 1000 for qty and 100 for amount, the same factors the parser divides these fields by.
void ToCsPluSale(const TPluSaleRecord& from, cs_plu_sale_record& to)
{
    to.plu_no = from.plu_no;
    to.qty = RoundedOrZero(from.qty, 1000);
    to.amount = RoundedOrZero(from.amount, 100);
}

// The array sizes of the cs record bound the loops below through Entries.
constexpr std::size_t kSectionRoom = std::extent_v<decltype(cs_daily_data::section_amount)>;
constexpr std::size_t kCurrencyRoom = std::extent_v<decltype(cs_daily_data::currency_total)>;
constexpr std::size_t kVatRoom = std::extent_v<decltype(cs_daily_data::vat_total)>;

void ToCsDailyData(const TDailyData& d, cs_daily_data& cs)
{
    // Money uses a factor of 100. Currency totals use 10000, the factor of the currency rate
    // field.
    constexpr int32_t kMoney = 100;
    constexpr int32_t kCurrency = 10000;
    cs.curr_date = d.curr_date;
    cs.curr_time = d.curr_time;
    cs.receipt_no = d.receipt_no;
    cs.z_no = d.z_no;
    cs.ej_no = d.ej_no;
    cs.surcharge_quantity = RoundedOrZero(d.surcharge_quantity, kMoney);
    cs.discount_quantity = RoundedOrZero(d.discount_quantity, kMoney);
    cs.itemcancel_quantity = RoundedOrZero(d.itemcancel_quantity, kMoney);
    cs.fiscal_receipt_num = d.fiscal_receipt_num;
    cs.nonfiscal_receipt_num = d.nonfiscal_receipt_num;
    cs.sale_receipt_num = d.sale_receipt_num;
    cs.void_receipt_num = d.void_receipt_num;
    cs.invoice_receipt_num = d.invoice_receipt_num;
    cs.food_receipt_num = d.food_receipt_num;
    cs.parking_receipt_num = d.parking_receipt_num;
    cs.surcharge_total = RoundedOrZero(d.surcharge_total, kMoney);
    cs.discount_total = RoundedOrZero(d.discount_total, kMoney);
    cs.cash_total = RoundedOrZero(d.cash_total, kMoney);
    cs.credit_total = RoundedOrZero(d.credit_total, kMoney);
    cs.creditcard_total = RoundedOrZero(d.creditcard_total, kMoney);
    cs.void_receipt_total = RoundedOrZero(d.void_receipt_total, kMoney);
    cs.itemcancel_total = RoundedOrZero(d.itemcancel_total, kMoney);
    cs.invoice_receipt_total = RoundedOrZero(d.invoice_receipt_total, kMoney);
    cs.food_receipt_total = RoundedOrZero(d.food_receipt_total, kMoney);
    cs.z_total = RoundedOrZero(d.z_total, kMoney);
    cs.z_totalvat = RoundedOrZero(d.z_totalvat, kMoney);
    cs.cumulative_total = RoundedOrZero(d.cumulative_total, kMoney);
    cs.cumulative_vat = RoundedOrZero(d.cumulative_vat, kMoney);

    // The counts are copied unchanged, even when they are negative or larger than the room. Only
    // the loops use the clamped count.
    cs.section_entry_count = d.section_entry_count;
    for (std::size_t i = 0; i < Entries(d.section_entry_count, kSectionRoom); ++i) {
        cs.section_amount[i] = RoundedOrZero(d.section_amount[i], kMoney);
        std::memcpy(cs.section_name[i], d.section_name[i], sizeof cs.section_name[i]);
        cs.section_quantity[i] = RoundedOrZero(d.section_quantity[i], kMoney);
    }
    cs.currency_entry_count = d.currency_entry_count;
    for (std::size_t i = 0; i < Entries(d.currency_entry_count, kCurrencyRoom); ++i) {
        cs.currency_total[i] = RoundedOrZero(d.currency_total[i], kCurrency);
        std::memcpy(cs.currency_name[i], d.currency_name[i], sizeof cs.currency_name[i]);
        cs.currency_totalinlocal[i] = RoundedOrZero(d.currency_totalinlocal[i], kCurrency);
    }
    cs.vat_entry_count = d.vat_entry_count;
    for (std::size_t i = 0; i < Entries(d.vat_entry_count, kVatRoom); ++i) {
        cs.vat_total[i] = RoundedOrZero(d.vat_total[i], kMoney);
        // VAT rates use the money factor of 100 as well.
        cs.vat_rate[i] = RoundedOrZero(d.vat_rate[i], kMoney);
        cs.vat_totalvat[i] = RoundedOrZero(d.vat_totalvat[i], kMoney);
    }
}

}  // namespace
}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

KV_EXPORT int KV_print_daily_Xreport(const char* terminal)
{
    // The daily X report sends all four numbers as zero.
    return _KV_print_XZ_report(terminal, kXReport, 0, 0, 0, 0);
}

KV_EXPORT int KV_print_Xreport_all_PLUs(const char* terminal)
{
    return _KV_print_XZ_report(terminal, kXReportOfPlus, kFirstPlu, kLastPlu, 0, 0);
}

KV_EXPORT int KV_print_Xreport_between_PLUs(const char* terminal, int first_plu, int last_plu)
{
    // The range is not checked for order. Only a negative bound is refused, by the filler.
    return _KV_print_XZ_report(terminal, kXReportOfPlus, first_plu, last_plu, 0, 0);
}

KV_EXPORT int KV_print_daily_Zreport(const char* terminal)
{
    // Uses the Z report command that takes no input, not the X/Z command with a type.
    return RunCommand(kZReport, terminal, NoInput{});
}

KV_EXPORT int KV_print_Zreport_all_PLUs(const char* terminal)
{
    return _KV_print_XZ_report(terminal, kZReportOfPlus, kFirstPlu, kLastPlu, 0, 0);
}

KV_EXPORT int KV_print_Zreport_between_PLUs(const char* terminal, int first_plu, int last_plu)
{
    return _KV_print_XZ_report(terminal, kZReportOfPlus, first_plu, last_plu, 0, 0);
}

KV_EXPORT int KV_print_fiscal_report_between_ZNo(const char* terminal, int first_z, int last_z)
{
    return KV_print_fiscal_memory_report(terminal, kFiscalByZNo, first_z, last_z);
}

KV_EXPORT int KV_print_fiscal_report_between_dates(const char* terminal, TFiscalReportDate from,
                                                   TFiscalReportDate to)
{
    // Each date that RequestDate rejects goes out as -1, so the whole request is refused.
    return KV_print_fiscal_memory_report(terminal, kFiscalByDates, DateOrRefused(from), DateOrRefused(to));
}

KV_EXPORT int KV_print_current_fiscal_report(const char* terminal)
{
    // The current and past fiscal reports send zero for both numbers.
    return KV_print_fiscal_memory_report(terminal, kFiscalCurrent, 0, 0);
}

KV_EXPORT int KV_print_past_fiscal_report(const char* terminal)
{
    return KV_print_fiscal_memory_report(terminal, kFiscalPast, 0, 0);
}

KV_EXPORT int KV_get_fiscal_report(const char* terminal, int z_no, TOldDailyData* report)
{
    return RunCommand(kFiscalReport, terminal, QueryParams{.param1 = z_no}, report);
}

KV_EXPORT int KV_get_plu_sale_record(const char* terminal, int plu_no, TPluSaleRecord* record)
{
    return RunCommand(kPluSaleRecord, terminal, QueryParams{.param1 = plu_no}, record);
}

KV_EXPORT int CS_KV_get_plu_sale_record(const char* terminal, int plu_no, cs_plu_sale_record* record)
{
    // Runs the plain query into a TPluSaleRecord, then converts it with ToCsPluSale.
    return CsFromPlain<TPluSaleRecord>(
        record, [&](TPluSaleRecord* plain) { return KV_get_plu_sale_record(terminal, plu_no, plain); }, ToCsPluSale);
}

KV_EXPORT int KV_get_current_daily_fiscal_data(const char* terminal, TDailyData* data)
{
    // The Z number 0 is ignored, because the current data sends no parameters.
    return get_daily_fiscal_data(terminal, false, 0, data);
}

KV_EXPORT int KV_get_old_daily_fiscal_data(const char* terminal, int z_no, TDailyData* data)
{
    return get_daily_fiscal_data(terminal, true, z_no, data);
}

KV_EXPORT int CS_KV_get_current_daily_fiscal_data(const char* terminal, cs_daily_data* data)
{
    return CsFromPlain<TDailyData>(
        data, [&](TDailyData* plain) { return get_daily_fiscal_data(terminal, false, 0, plain); }, ToCsDailyData);
}

KV_EXPORT int CS_KV_get_old_daily_fiscal_data(const char* terminal, int z_no, cs_daily_data* data)
{
    return CsFromPlain<TDailyData>(
        data, [&](TDailyData* plain) { return get_daily_fiscal_data(terminal, true, z_no, plain); }, ToCsDailyData);
}

}  // extern "C"
