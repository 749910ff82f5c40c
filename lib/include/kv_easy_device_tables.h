/*
 * The easy fiscal API: the register's tables (sections, VAT rates, foreign
 * currencies, the receipt limit, receipt header lines, PLU entries) and the
 * library's payment wait. Plain C; included by KvExternalEasy.h.
 *
 * Results as in kv_easy_cashier.h: setters give 0 or the register's refusal
 * negated; getters give 0 with the record filled, or -1 (the register's
 * refusal is then KV_get_last_error's text). Amounts are in currency units
 * (sent in hundredths, rounded), VAT rates in percent, currency rates in
 * local units (sent in ten-thousandths). Negative, NaN or infinite values and
 * negative ids are refused with -1, and so is a NULL record; nothing is sent
 * then. The CS_KV_ variants give integers: hundredths, hundredths of a
 * percent, ten-thousandths.
 */
#ifndef KV_EASY_DEVICE_TABLES_H
#define KV_EASY_DEVICE_TABLES_H

#include "kv_common.h"

#include "kv_easy_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The Turkish lira: the currency that cannot be defined. */
#define CURRENCY_TL 0
/* Header line styles, and the last header line. */
#define HEADER_STYLE_NORMAL 1
#define HEADER_STYLE_DOUBLE 2
#define HEADER_STYLE_BOLD 3
#define MAX_HEADER_LINE_NO 8

/* Sections: the name is cut to 16 bytes. The tables hold at most 8 entries;
   their count never says more. */
KV_EXPORT int KV_set_section_table(const char* terminal, const char* name, int section_id, double price, int vat_id,
                                   double limit);
KV_EXPORT int KV_get_section_entry(const char* terminal, int section_id, TSectionTable* section);
KV_EXPORT int KV_get_sections_table(const char* terminal, sections_table* sections);
KV_EXPORT int CS_KV_get_section_table(const char* terminal, int section_id, cs_section_entry* section);
KV_EXPORT int CS_KV_get_sections_table(const char* terminal, cs_sections_table* sections);

/* VAT rates in percent (18.0 for 18 %). */
KV_EXPORT int KV_set_vat_table(const char* terminal, int vat_id, double rate);
KV_EXPORT int KV_get_vat_rate(const char* terminal, int vat_id, double* rate);
KV_EXPORT int KV_get_vats_table(const char* terminal, vats_table* vats);
KV_EXPORT int CS_KV_get_vats_table(const char* terminal, cs_vats_table* vats);

/* Foreign currencies 1-8 (CURRENCY_TL refused with -1); the name is padded
   with blanks to 16 bytes. The setter gives +1 for an answer without a
   status. */
KV_EXPORT int KV_set_currency_table(const char* terminal, int currency_id, const char* name, double rate);
KV_EXPORT int KV_get_currency_table(const char* terminal, int currency_id, TCurrencyTable* currency);
KV_EXPORT int CS_KV_get_currency_table(const char* terminal, int currency_id, cs_currency_entry* currency);
/* Reads currencies 1 to 7 into a table of the library (overwritten by the
   next call): *table points at it, *count says how many were read, in id
   order. 0 also when the register has none; KV_ERROR_SEND_FAILED or
   KV_ERROR_SERVICE_NOT_READY when a command did not get through. */
KV_EXPORT int KV_get_all_currency_tables(const char* terminal, TCurrencyTable** table, int* count);

/* The receipt limit in currency units: the getter gives the register's
   refusal negated (+1 for an answer without a status, -1 for one without the
   limit); the setters +1 for an answer without a status. The CS_KV_ setter
   takes hundredths. */
KV_EXPORT int KV_get_receipt_limit(const char* terminal, double* limit);
KV_EXPORT int KV_set_receipt_limit(const char* terminal, double limit);
KV_EXPORT int CS_KV_set_receipt_limit(const char* terminal, int limit);

/* Header lines 1 to MAX_HEADER_LINE_NO: a text of at most 32 bytes
   (KV_ERROR_HEADER_LINE_LENGTH), a line above 8 KV_ERROR_HEADER_LINE_NO. */
KV_EXPORT int KV_get_header_line(const char* terminal, int line_no, THeaderInfo* header);
KV_EXPORT int KV_set_header_line(const char* terminal, int line_no, const char* text, int style);

/* PLU entries, read only. */
KV_EXPORT int KV_get_plu_entry(const char* terminal, int plu_id, plu_entry* plu);
KV_EXPORT int CS_KV_get_plu_entry(const char* terminal, int plu_id, cs_plu_entry* plu);

/* The wait of the synchronous payments in seconds (120 at first): 0, or -1
   for a negative wait or one above 4294967 s. */
KV_EXPORT int KV_set_payment_timeout(int seconds);
KV_EXPORT int KV_get_payment_timeout(void);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_DEVICE_TABLES_H */
