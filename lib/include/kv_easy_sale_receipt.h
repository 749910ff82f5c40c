/*
 * The easy fiscal API: one sale receipt on a register: opening it, selling by
 * section or by VAT rate, voids, discounts and surcharges, the subtotal and
 * the state of a receipt. Plain C; included by KvExternalEasy.h.
 *
 * A receipt id carries the receipt number in bits 0-11 and the Z number in
 * bits 12-23. Results as in kv_easy_cashier.h: 0 or the register's refusal
 * negated, KV_ERROR_DEVICE_NOT_PAIRED, KV_ERROR_SEND_FAILED,
 * KV_ERROR_SERVICE_NOT_READY, -1 for an empty answer. Descriptions are UTF-8
 * of at most 24 bytes (KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH), sections
 * 1-8 (KV_ERROR_PRODUCT_ITEM_INVALID_SECTION); amounts and prices in currency
 * units, quantities in units (sent in ten-thousandths). A negative, NaN or
 * infinite amount, price, quantity or rate, a negative PLU or receipt id and
 * a NULL record are refused with -1; nothing is sent then.
 */
#ifndef KV_EASY_SALE_RECEIPT_H
#define KV_EASY_SALE_RECEIPT_H

#include "kv_common.h"

#include "kv_easy_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Adjustment modes: a rate in percent, or an amount. */
#define ADJUSTMENT_BY_RATE 1
#define ADJUSTMENT_BY_AMOUNT 2
/* Adjustment types. */
#define DISCOUNT_LAST_PRODUCT 1
#define DISCOUNT_SUBTOTAL 2
#define DISCOUNT_SUBTOTAL_NOPRINT 3
#define SURCHARGE_LAST_PRODUCT 4
#define SURCHARGE_SUBTOTAL 5
#define SURCHARGE_SUBTOTAL_NOPRINT 6
#define SEC_ADJUSTMENT_DISCOUNT 4
#define SEC_ADJUSTMENT_SURCHARGE 8

/* Opens a sale receipt: its receipt id (0 or more), or a negative failure
   (never a positive code). The first receipt of a new Z period also reads the
   register's section and VAT tables for the by-VAT sales. */
KV_EXPORT int KV_begin_sale_receipt(const char* terminal);
/* Sells an item of a section (1-8); plu 0 for none. */
KV_EXPORT int KV_print_receipt_product_item(const char* terminal, const char* descr, int plu, double qty,
                                            int section, double price);
/* Sells an item by its VAT rate in percent (18.0), on the one section that
   carries that rate: KV_ERROR_SECTION_VAT_CACHE_DISABLED,
   KV_ERROR_INVALID_RECEIPT_ID for a negative receipt id,
   KV_ERROR_TERMINAL_NOT_FOUND, KV_ERROR_SECTION_VAT_CACHE when the tables
   were not read for the receipt's Z period, KV_ERROR_MULTIPLE_SECTION_FOR_TAX,
   KV_ERROR_SECTION_NOT_EXIST_FOR_TAX. */
KV_EXPORT int KV_print_receipt_product_item_by_vat(const char* terminal, int receipt_id, double vat_rate,
                                                   const char* descr, int plu, double qty, double price);
/* Voids the open receipt. */
KV_EXPORT int KV_print_receipt_void(const char* terminal);
/* Voids one item sold before: its description, price, section and quantity
   (the third argument is not read). */
KV_EXPORT int KV_print_item_void(const char* terminal, const char* descr, int unused, double price, int section,
                                 double qty);
/* A discount or surcharge (a positive amount, or a rate in percent); only the
   first 16 bytes of the description reach the register. */
KV_EXPORT int KV_receipt_adjustment(const char* terminal, const char* descr, int mode, int type, double amount);
/* The same with an index; the receipt id is not used. */
KV_EXPORT int KV_receipt_adjustment_by_section(const char* terminal, const char* descr, int mode, int type,
                                               double amount, int index, int receipt_id);
/* The subtotal of the open receipt into *subtotal, after the receipt's basket
   (a negative receipt id is refused with -1): 0, or the reader's result
   (the register's refusal negated, -1 for an answer without it). */
KV_EXPORT int KV_receipt_subtotal(const char* terminal, int receipt_id, double* subtotal, int operation);
/* The state of a receipt: 0 with status filled (5 "Ödeme tamamlandı" once
   paid), else the reader's result with status_code -1; status is left as it
   was when no answer came. */
KV_EXPORT int KV_query_receipt_status(const char* terminal, int receipt_id, TReceiptStatus* status);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_SALE_RECEIPT_H */
