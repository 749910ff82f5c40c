/*
 * The easy fiscal API: the electronic journal (EJ): its summary, printed
 * extracts, and its lines read one by one through a query handle. Plain C;
 * included by KvExternalEasy.h after kv_easy.h.
 *
 * Every export returns 0 or: KV_ERROR_DEVICE_NOT_PAIRED; KV_ERROR_SEND_FAILED
 * when no answer came; KV_ERROR_SERVICE_NOT_READY before KV_start_service;
 * -1 for an empty answer, a NULL record or output, a negative number and a
 * date or time outside the calendar (day 1-31, month 1-12, year 2000-2099,
 * 00:00-23:59). The printing exports give the register's refusal negated;
 * the reading exports give -1 for it, its text then being
 * KV_get_last_error's. KV_ERROR_MEMORY when no memory could be had for a
 * handle or a line.
 */
#ifndef KV_EASY_JOURNAL_H
#define KV_EASY_JOURNAL_H

#include "kv_common.h"

#include "kv_easy_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a journal report covers; passed to the register as it is. */
#define EJ_REPORT_MODE_ALL 1
#define EJ_REPORT_MODE_Z_REPORT 2
#define EJ_REPORT_MODE_SALE_RECEIPT 3

#pragma pack(push, 4)

/* A moment of the journal (20 bytes): month 1-12, year in full (2026). */
typedef struct TEJReportDate {
    int32_t minute;
    int32_t hour;
    int32_t day;
    int32_t month;
    int32_t year;
} TEJReportDate;

#pragma pack(pop)

#pragma pack(push, 1)

/* A range of journal lines being read (25 bytes). The library allocates it
   with malloc and never frees it: release it with free() when done. One
   thread at a time reads through a handle. */
typedef struct ej_query_handle {
    int32_t next_line; /* the next line to read */
    int32_t end_line;  /* lines before this one belong to the range */
    int32_t mode;      /* sent with every line request */
    char terminal[13];
} ej_query_handle;

#pragma pack(pop)

/* The first and last Z report and sale in the journal. */
KV_EXPORT int KV_get_EJ_detail_report(const char* terminal, TEJDetailsData* details);

/* Printed extracts: the whole journal; a range of moments; from Z number
   first_z, receipt first_receipt to Z number last_z, receipt last_receipt. */
KV_EXPORT int KV_print_EJ_report(const char* terminal, int mode);
KV_EXPORT int KV_print_EJ_report_between_dates(const char* terminal, int mode, TEJReportDate from, TEJReportDate to);
KV_EXPORT int KV_print_EJ_report_between_Z_ReceiptNo(const char* terminal, int mode, int first_z, int first_receipt,
                                                     int last_z, int last_receipt);

/* Opens a range of journal lines: 0 with *handle pointing at a new handle;
   on any failure *handle is left as it was. */
KV_EXPORT int KV_get_EJ_report_handle_between_dates(const char* terminal, int mode, TEJReportDate from,
                                                    TEJReportDate to, ej_query_handle** handle);
KV_EXPORT int KV_get_EJ_report_handle_between_Z_ReceiptNo(const char* terminal, int mode, int first_z,
                                                          int first_receipt, int last_z, int last_receipt,
                                                          ej_query_handle** handle);
/* Reads the range's next line (one command): 0 with *line pointing at the
   line's text, allocated with malloc for the caller, who frees it;
   KV_EJ_REPORT_END with *line NULL and nothing sent once the range is read;
   else a failure, *line left as it was. A line whose request failed is not
   asked for again: the next call reads the line after it. */
KV_EXPORT int KV_get_next_EJ_line(ej_query_handle* handle, char** line);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_JOURNAL_H */
