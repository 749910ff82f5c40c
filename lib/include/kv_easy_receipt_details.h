/*
 * The easy fiscal API: a finished sale receipt read back from the register,
 * receipt ids built from and split into their numbers, and version texts.
 * Plain C; included by KvExternalEasy.h.
 *
 * A receipt id carries the receipt number in bits 0-11 and the Z number in
 * bits 12-23. Results as in kv_easy_cashier.h; a negative receipt id and a
 * NULL record or text pointer are refused with -1.
 */
#ifndef KV_EASY_RECEIPT_DETAILS_H
#define KV_EASY_RECEIPT_DETAILS_H

#include "kv_common.h"

#include "kv_easy_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The receipt's details, in one or two commands (more than 30 items come in
   a second block): 0 with details filled; -1 for an empty answer; else the
   reader's result (the register's refusal negated, or minus the number of
   members the answer lacked, with what a one-block answer carried kept). */
KV_EXPORT int KV_get_sale_receipt_details(const char* terminal, int receipt_id, TSaleReceiptDetails* details);
/* The same in integers: qty in ten-thousandths, money in hundredths; the
   record is zero after a failure. */
KV_EXPORT int CS_KV_get_sale_receipt_details(const char* terminal, int receipt_id,
                                             cs_sale_receipt_details* details);
/* The same by receipt number and Z number (0-4095 each, else
   KV_INVALID_SALE_RECEIPT_NO_OR_ZNO); KV_ERROR_TERMINAL_NOT_FOUND for a
   terminal that is not configured. */
KV_EXPORT int KV_get_sale_receipt_details_with_receipt_zno(const char* terminal, int receipt_no, int z_no,
                                                           TSaleReceiptDetails* details);
KV_EXPORT int CS_KV_get_sale_receipt_details_with_receipt_zno(const char* terminal, int receipt_no, int z_no,
                                                              cs_sale_receipt_details* details);

/* The Z number and the receipt number of a receipt id, without a command: 0;
   KV_ERROR_TERMINAL_NOT_FOUND for a terminal that is not configured;
   KV_ERROR_INVALID_RECEIPT_ID for a negative id (the number is not
   written). */
KV_EXPORT int KV_get_zno(const char* terminal, int receipt_id, int* z_no);
KV_EXPORT int KV_get_receiptno(const char* terminal, int receipt_id, int* receipt_no);

/* The register's software version: *version points at a text of the library
   (at most 32 bytes, always terminated; empty when the answer did not carry
   it), overwritten by the next call; the result is that of the answer. */
KV_EXPORT int KV_get_okc_software_version(const char* terminal, char** version);
/* The version texts of the library's layers: 0 with *version pointing at a
   text of the library. */
KV_EXPORT int KV_get_libAppExternal_version(char** version);
KV_EXPORT int KV_get_libAppExternalEasy_version(char** version);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_RECEIPT_DETAILS_H */
