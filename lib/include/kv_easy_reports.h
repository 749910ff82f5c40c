/*
 * The easy fiscal API: X, Z and fiscal-memory reports printed on the
 * register, and the report data read back: the fiscal report of one Z, the
 * sales of one PLU, the counters and totals of the current or a past day.
 * Plain C; included by KvExternalEasy.h after kv_easy.h.
 *
 * Every export returns 0 or: KV_ERROR_DEVICE_NOT_PAIRED; KV_ERROR_SEND_FAILED
 * when no answer came; KV_ERROR_SERVICE_NOT_READY before KV_start_service;
 * -1 for an empty answer, a NULL record, a negative PLU or Z number and a
 * date outside the calendar (day 1-31, month 1-12, year 2000-2099). The
 * printing exports give the register's refusal negated (-60: no record for
 * the report); the reading exports give -1 for it, its text then being
 * KV_get_last_error's, and leave the caller's record zeroed once the register
 * answered.
 */
#ifndef KV_EASY_REPORTS_H
#define KV_EASY_REPORTS_H

#include "kv_common.h"

#include "kv_easy_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 4)

/* A day of the fiscal reports (12 bytes): month 1-12, year in full (2026). */
typedef struct TFiscalReportDate {
    int32_t day;
    int32_t month;
    int32_t year;
} TFiscalReportDate;

/* Sales of one PLU entry (20 bytes). */
typedef struct TPluSaleRecord {
    int32_t plu_no;
    double qty;
    double amount;
} TPluSaleRecord;

/* TPluSaleRecord as integers (12 bytes): qty in thousandths, amount in
   hundredths. */
typedef struct cs_plu_sale_record {
    int32_t plu_no;
    int32_t qty;
    int32_t amount;
} cs_plu_sale_record;

/* The totals of the current or a past day (1388 bytes). The entry counts give
   every entry the register reported, also those beyond the arrays' room. */
typedef struct TDailyData {
    int32_t curr_date;
    int32_t curr_time;
    int32_t receipt_no;
    int32_t z_no;
    int32_t ej_no;
    double surcharge_quantity;
    double discount_quantity;
    double itemcancel_quantity;
    int32_t fiscal_receipt_num;
    int32_t nonfiscal_receipt_num;
    int32_t sale_receipt_num;
    int32_t void_receipt_num;
    int32_t invoice_receipt_num;
    int32_t food_receipt_num;
    int32_t parking_receipt_num;
    double surcharge_total;
    double discount_total;
    double cash_total;
    double credit_total;
    double creditcard_total;
    double void_receipt_total;
    double itemcancel_total;
    double invoice_receipt_total;
    double food_receipt_total;
    double z_total;
    double z_totalvat;
    double cumulative_total;
    double cumulative_vat;
    int32_t section_entry_count;
    double section_amount[12];
    char section_name[12][48];
    double section_quantity[12];
    int32_t currency_entry_count;
    double currency_total[6];
    char currency_name[6][24];
    double currency_totalinlocal[6];
    int32_t vat_entry_count;
    double vat_total[8];
    double vat_rate[8];
    double vat_totalvat[8];
} TDailyData;

/* TDailyData as integers (1084 bytes), field for field: the amounts,
   quantities and VAT rates in hundredths, the currency totals in
   ten-thousandths. */
typedef struct cs_daily_data {
    int32_t curr_date;
    int32_t curr_time;
    int32_t receipt_no;
    int32_t z_no;
    int32_t ej_no;
    int32_t surcharge_quantity;
    int32_t discount_quantity;
    int32_t itemcancel_quantity;
    int32_t fiscal_receipt_num;
    int32_t nonfiscal_receipt_num;
    int32_t sale_receipt_num;
    int32_t void_receipt_num;
    int32_t invoice_receipt_num;
    int32_t food_receipt_num;
    int32_t parking_receipt_num;
    int32_t surcharge_total;
    int32_t discount_total;
    int32_t cash_total;
    int32_t credit_total;
    int32_t creditcard_total;
    int32_t void_receipt_total;
    int32_t itemcancel_total;
    int32_t invoice_receipt_total;
    int32_t food_receipt_total;
    int32_t z_total;
    int32_t z_totalvat;
    int32_t cumulative_total;
    int32_t cumulative_vat;
    int32_t section_entry_count;
    int32_t section_amount[12];
    char section_name[12][48];
    int32_t section_quantity[12];
    int32_t currency_entry_count;
    int32_t currency_total[6];
    char currency_name[6][24];
    int32_t currency_totalinlocal[6];
    int32_t vat_entry_count;
    int32_t vat_total[8];
    int32_t vat_rate[8];
    int32_t vat_totalvat[8];
} cs_daily_data;

#pragma pack(pop)

/* Printed reports. The all-PLU reports cover PLUs 1 to 100; the Z reports
   close the day. */
KV_EXPORT int KV_print_daily_Xreport(const char* terminal);
KV_EXPORT int KV_print_Xreport_all_PLUs(const char* terminal);
KV_EXPORT int KV_print_Xreport_between_PLUs(const char* terminal, int first_plu, int last_plu);
KV_EXPORT int KV_print_daily_Zreport(const char* terminal);
KV_EXPORT int KV_print_Zreport_all_PLUs(const char* terminal);
KV_EXPORT int KV_print_Zreport_between_PLUs(const char* terminal, int first_plu, int last_plu);
/* Fiscal-memory reports: of a Z range, of a range of days, of the current
   and of the past period. */
KV_EXPORT int KV_print_fiscal_report_between_ZNo(const char* terminal, int first_z, int last_z);
KV_EXPORT int KV_print_fiscal_report_between_dates(const char* terminal, TFiscalReportDate from,
                                                   TFiscalReportDate to);
KV_EXPORT int KV_print_current_fiscal_report(const char* terminal);
KV_EXPORT int KV_print_past_fiscal_report(const char* terminal);

/* The fiscal report of one Z (amounts in hundredths, as sent). */
KV_EXPORT int KV_get_fiscal_report(const char* terminal, int z_no, TOldDailyData* report);
/* The sales of one PLU entry in the current day. */
KV_EXPORT int KV_get_plu_sale_record(const char* terminal, int plu_no, TPluSaleRecord* record);
KV_EXPORT int CS_KV_get_plu_sale_record(const char* terminal, int plu_no, cs_plu_sale_record* record);
/* The counters and totals of the current day, or of the day a Z closed. The
   arrays hold at most 12 sections, 6 currencies and 8 VAT rates; the counts
   give what the register reported, entries beyond an array's room are not
   kept. */
KV_EXPORT int KV_get_current_daily_fiscal_data(const char* terminal, TDailyData* data);
KV_EXPORT int KV_get_old_daily_fiscal_data(const char* terminal, int z_no, TDailyData* data);
KV_EXPORT int CS_KV_get_current_daily_fiscal_data(const char* terminal, cs_daily_data* data);
KV_EXPORT int CS_KV_get_old_daily_fiscal_data(const char* terminal, int z_no, cs_daily_data* data);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_REPORTS_H */
