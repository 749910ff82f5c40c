/*
 * The easy fiscal API: information receipts, the non-sale receipts the
 * register prints for a document issued elsewhere: an invoice, an e-invoice,
 * an e-archive invoice, an advance payment, a bill collection. Plain C;
 * included by KvExternalEasy.h after kv_easy_reports.h.
 *
 * Every export returns 0 or: the register's refusal negated;
 * KV_ERROR_DEVICE_NOT_PAIRED; KV_ERROR_TAXID_LENGTH (a tax number NULL or
 * over 16 bytes) or KV_ERROR_INVOICE_SERIAL_LENGTH (an invoice serial NULL or
 * over 16 bytes), with nothing sent; KV_ERROR_SEND_FAILED when no answer
 * came; KV_ERROR_SERVICE_NOT_READY before KV_start_service; -1 for an empty
 * answer and for arguments that cannot be sent (another text or the date
 * NULL, a negative number or amount, a date outside the calendar). Texts
 * without a length check are cut to 16 bytes.
 */
#ifndef KV_EASY_INFO_RECEIPTS_H
#define KV_EASY_INFO_RECEIPTS_H

#include "kv_common.h"

#include "kv_easy_reports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An invoice: the serial followed by the number, cut to 16 bytes. */
KV_EXPORT int KV_bill_info_receipt(const char* terminal, const char* tax_number, const char* invoice_serial,
                                   int invoice_number);
KV_EXPORT int KV_ebill_info_receipt(const char* terminal, const char* tax_number, int number);
KV_EXPORT int KV_earchive_info_receipt(const char* terminal, const char* tax_number, int number);
KV_EXPORT int KV_advance_info_receipt(const char* terminal, const char* tax_number, const char* text,
                                      double amount);
KV_EXPORT int KV_collection_info_receipt(const char* terminal, const char* first_text, const char* invoice_serial,
                                         double amount, const char* third_text, const TFiscalReportDate* date);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_INFO_RECEIPTS_H */
