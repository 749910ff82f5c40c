/*
 * Sizes and key offsets of the records of kv_easy_records.h, checked by C++
 * (tests/easy) and by C compilers for several targets (tests/external), so
 * that every compiler lays them out alike. C and C++.
 */
#ifndef KV_EASY_RECORD_LAYOUT_H
#define KV_EASY_RECORD_LAYOUT_H

#include <stddef.h>

#include "KvExternalEasy.h"
#include "layout_check.h"

/* Each check pins a record's total size or a field's byte offset to a fixed number, so a compiler
   that packs or pads any of these records differently fails to build rather than mislaying fields. */
KV_LAYOUT(sizeof(payment_result) == 84);
KV_LAYOUT(offsetof(payment_result, change) == 4);
KV_LAYOUT(offsetof(payment_result, time_value) == 20);
KV_LAYOUT(offsetof(payment_result, total_vat) == 32);
KV_LAYOUT(offsetof(payment_result, item_count) == 80);
KV_LAYOUT(sizeof(cs_payment_result) == 56);
KV_LAYOUT(sizeof(TSectionTable) == 56);
KV_LAYOUT(offsetof(TSectionTable, price) == 36);
KV_LAYOUT(offsetof(TSectionTable, limit) == 48);
/* The 452 bytes are the 4 bytes before sections plus 448, which is eight times the 56 bytes of
   TSectionTable. */
KV_LAYOUT(sizeof(sections_table) == 452);
KV_LAYOUT(offsetof(sections_table, sections) == 4);
KV_LAYOUT(sizeof(vat_entry) == 12);
KV_LAYOUT(sizeof(vats_table) == 100);
KV_LAYOUT(offsetof(vats_table, vats) == 4);
KV_LAYOUT(sizeof(cs_section_entry) == 48);
KV_LAYOUT(offsetof(cs_section_entry, limit) == 44);
KV_LAYOUT(sizeof(cs_sections_table) == 388);
KV_LAYOUT(sizeof(cs_vat_entry) == 8);
KV_LAYOUT(sizeof(cs_vats_table) == 68);
KV_LAYOUT(sizeof(cs_currency_entry) == 40);
KV_LAYOUT(offsetof(cs_currency_entry, rate) == 36);
KV_LAYOUT(sizeof(cs_plu_entry) == 48);
KV_LAYOUT(offsetof(cs_plu_entry, barcode) == 32);
KV_LAYOUT(sizeof(plu_entry) == 52);
KV_LAYOUT(offsetof(plu_entry, barcode) == 36);
KV_LAYOUT(sizeof(THeaderInfo) == 40);
KV_LAYOUT(offsetof(THeaderInfo, line_no) == 32);
KV_LAYOUT(sizeof(TCurrencyTable) == 44);
KV_LAYOUT(offsetof(TCurrencyTable, rate) == 36);
KV_LAYOUT(sizeof(TCashierInfo) == 44);
KV_LAYOUT(offsetof(TCashierInfo, password) == 36);
KV_LAYOUT(sizeof(TOldDailyData) == 32);
KV_LAYOUT(sizeof(TEJDetailsData) == 64);
KV_LAYOUT(sizeof(receipt_detail_item) == 64);
KV_LAYOUT(offsetof(receipt_detail_item, qty) == 24);
KV_LAYOUT(offsetof(receipt_detail_item, discount) == 48);
KV_LAYOUT(sizeof(receipt_payment_detail) == 40);
KV_LAYOUT(offsetof(receipt_payment_detail, amount) == 32);
/* Both arrays are checked by their spans: items to payment_item_count is 3912 − 72 = 3840 bytes,
   sixty times the 64 of receipt_detail_item. */
KV_LAYOUT(sizeof(TSaleReceiptDetails) == 6316);
KV_LAYOUT(offsetof(TSaleReceiptDetails, total_vat) == 20);
KV_LAYOUT(offsetof(TSaleReceiptDetails, item_count) == 68);
KV_LAYOUT(offsetof(TSaleReceiptDetails, items) == 72);
KV_LAYOUT(offsetof(TSaleReceiptDetails, payment_item_count) == 3912);
/* The span from payment_details to the end is 6316 − 3916 = 2400 bytes, sixty times the 40 of
   receipt_payment_detail. */
KV_LAYOUT(offsetof(TSaleReceiptDetails, payment_details) == 3916);
KV_LAYOUT(sizeof(cs_receipt_detail_item) == 48);
KV_LAYOUT(sizeof(cs_receipt_payment_detail) == 36);
/* The spans follow the same pattern: 2928 − 48 = 2880 is sixty 48-byte items, and 5092 − 2932 =
   2160 is sixty 36-byte payments. */
KV_LAYOUT(sizeof(cs_sale_receipt_details) == 5092);
KV_LAYOUT(offsetof(cs_sale_receipt_details, items) == 48);
KV_LAYOUT(offsetof(cs_sale_receipt_details, payment_item_count) == 2928);
KV_LAYOUT(offsetof(cs_sale_receipt_details, payment_details) == 2932);
KV_LAYOUT(sizeof(TReceiptStatus) == 132);
KV_LAYOUT(offsetof(TReceiptStatus, descr) == 4);
/* After the 8 bytes before terminals come 13312 bytes, which is 1024 × 13. */
KV_LAYOUT(sizeof(device_list) == 13320);
KV_LAYOUT(offsetof(device_list, terminals) == 8);
/* With state at offset 13 in a 17-byte record, no padding is inserted before state or after it. */
KV_LAYOUT(sizeof(device_status_info) == 17);
KV_LAYOUT(offsetof(device_status_info, state) == 13);

#endif /* KV_EASY_RECORD_LAYOUT_H */
