/*
 * Sizes and key offsets of the command argument records. Included by a C and
 * by a C++ translation unit, so both compilers are held to the same layout.
 */
#ifndef KV_TEST_RECORD_LAYOUT_H
#define KV_TEST_RECORD_LAYOUT_H

#include <stddef.h>

#include "KvExternalEasy.h"
#include "layout_check.h"

/* qty at 24 leaves 24 bytes ahead of it, and plu at 36 in a 40-byte record gives plu the last four
   bytes. The list sent by SellItemList repeats this record, so its size is counted again in
   receipt_items_args. */
KV_LAYOUT(sizeof(sale_item_args) == 40);
KV_LAYOUT(offsetof(sale_item_args, qty) == 24);
KV_LAYOUT(offsetof(sale_item_args, price) == 28);
KV_LAYOUT(offsetof(sale_item_args, section) == 32);
KV_LAYOUT(offsetof(sale_item_args, plu) == 36);

/* amount at 16 and receipt_id at 28 in a 32-byte record leave receipt_id as the final four bytes. */
KV_LAYOUT(sizeof(payment_args) == 32);
KV_LAYOUT(offsetof(payment_args, amount) == 16);
KV_LAYOUT(offsetof(payment_args, receipt_id) == 28);
KV_LAYOUT(sizeof(adjustment_args) == 32);
KV_LAYOUT(offsetof(adjustment_args, mode) == 28);
/* A 4-byte record: the whole of subtotal's arguments fit in one 32-bit slot. */
KV_LAYOUT(sizeof(subtotal_args) == 4);
/* section at 32 in a 36-byte record is the last four bytes, so the item to void is described by
   the 32 bytes before it. */
KV_LAYOUT(sizeof(item_void_args) == 36);
KV_LAYOUT(offsetof(item_void_args, section) == 32);

/* info_receipt_args is 60 bytes with param5 at 56, so param5 closes the record; type at 48 leaves
   eight bytes between it and param5. */
KV_LAYOUT(sizeof(info_receipt_args) == 60);
KV_LAYOUT(offsetof(info_receipt_args, param2) == 16);
KV_LAYOUT(offsetof(info_receipt_args, param4) == 32);
KV_LAYOUT(offsetof(info_receipt_args, type) == 48);
KV_LAYOUT(offsetof(info_receipt_args, param5) == 56);

/* Item slots are sale items, 40 bytes each, right after the count. */
KV_LAYOUT(offsetof(receipt_items_args, items) == 4);
/* With the capacity of 60 this is 4 + 40 × 60 = 2404 bytes: the 4-byte count, then each slot back
   to back with no padding between them. */
KV_LAYOUT(sizeof(receipt_items_args) == 4 + 40 * KV_RECEIPT_ITEMS_CAPACITY);
/* The record holds 60 slots, but a single command carries 30; the send test refuses an item count
   of 31 or -1 for SellItemList. */
KV_LAYOUT(KV_RECEIPT_ITEMS_CAPACITY == 60 && KV_RECEIPT_ITEMS_PER_COMMAND == 30);

KV_LAYOUT(sizeof(receipt_status_args) == 4);
/* param4 at 16 in a 20-byte report record is its last four bytes. */
KV_LAYOUT(sizeof(report_args) == 20);
KV_LAYOUT(offsetof(report_args, param4) == 16);
KV_LAYOUT(sizeof(ej_report_args) == 24);
/* mode at 4 sits right after a leading 4-byte field in the 24-byte record. */
KV_LAYOUT(offsetof(ej_report_args, mode) == 4);
KV_LAYOUT(sizeof(fiscal_memory_report_args) == 12);

KV_LAYOUT(sizeof(vat_args) == 8);
/* sectionId at 16 and limit at 28 in 32 bytes: 16 bytes precede the id, and limit ends the record. */
KV_LAYOUT(sizeof(section_args) == 32);
KV_LAYOUT(offsetof(section_args, sectionId) == 16);
KV_LAYOUT(offsetof(section_args, limit) == 28);
/* plu_args is 48 bytes: 16 bytes before pluId, unit at 28, and barcode from 32 to the end, which
   leaves it 16 bytes. */
KV_LAYOUT(sizeof(plu_args) == 48);
KV_LAYOUT(offsetof(plu_args, pluId) == 16);
KV_LAYOUT(offsetof(plu_args, unit) == 28);
KV_LAYOUT(offsetof(plu_args, barcode) == 32);
/* lineNo at 32 in a 40-byte record follows 32 leading bytes. */
KV_LAYOUT(sizeof(header_line_args) == 40);
KV_LAYOUT(offsetof(header_line_args, lineNo) == 32);
KV_LAYOUT(sizeof(type_value_args) == 24);
KV_LAYOUT(offsetof(type_value_args, value) == 20);
KV_LAYOUT(sizeof(currency_args) == 24);
KV_LAYOUT(offsetof(currency_args, rate) == 20);
KV_LAYOUT(sizeof(receipt_limit_args) == 4);
/* cashierId, password and isactive take the three 4-byte slots at 16, 20 and 24, after 16 leading
   bytes. */
KV_LAYOUT(sizeof(cashier_args) == 28);
KV_LAYOUT(offsetof(cashier_args, cashierId) == 16);
KV_LAYOUT(offsetof(cashier_args, password) == 20);
KV_LAYOUT(offsetof(cashier_args, isactive) == 24);
/* datetime_args is 8 bytes; the send test fills it through .date and .time. */
KV_LAYOUT(sizeof(datetime_args) == 8);

/* Every read_* record below is 4 bytes, one slot that picks the entry to read. */
KV_LAYOUT(sizeof(read_vat_args) == 4);
KV_LAYOUT(sizeof(read_section_args) == 4);
KV_LAYOUT(sizeof(read_plu_args) == 4);
KV_LAYOUT(sizeof(read_header_line_args) == 4);
KV_LAYOUT(sizeof(read_type_value_args) == 4);
KV_LAYOUT(sizeof(read_currency_args) == 4);
KV_LAYOUT(sizeof(read_cashier_args) == 4);

KV_LAYOUT(sizeof(data_query_args) == 20);
/* change_password_args is 8 bytes, two 4-byte slots. */
KV_LAYOUT(sizeof(change_password_args) == 8);
/* Texts of 6 and 11 bytes end these records; only the tail is padded to 4. */
KV_LAYOUT(offsetof(cashier_login_args, password) == 4);
/* The 6-byte password starts at 4, so 4 + 6 = 10 bytes are padded to 12. */
KV_LAYOUT(sizeof(cashier_login_args) == 12);
KV_LAYOUT(sizeof(admin_login_args) == 4);
KV_LAYOUT(offsetof(technician_login_args, password) == 4);
/* technician_login_args also puts password at 4 and comes to 12 bytes. */
KV_LAYOUT(sizeof(technician_login_args) == 12);
KV_LAYOUT(sizeof(receipt_details_args) == 8);
KV_LAYOUT(offsetof(pharmacy_item_args, tckn) == 4);
/* The 11-byte tckn starts at 4, so 4 + 11 = 15 bytes are padded to 16. */
KV_LAYOUT(sizeof(pharmacy_item_args) == 16);

/* length at 8 and text at 12 in 140 bytes leave text 128 bytes. */
KV_LAYOUT(sizeof(info_lines_args) == 140);
KV_LAYOUT(offsetof(info_lines_args, length) == 8);
KV_LAYOUT(offsetof(info_lines_args, text) == 12);
/* barcode runs from 4 to the end of the 20-byte record, which gives it 16 bytes. */
KV_LAYOUT(sizeof(barcode_args) == 20);
KV_LAYOUT(offsetof(barcode_args, barcode) == 4);
/* title spans 8 to 24, 16 bytes, and text spans 24 to the end, 32 bytes. */
KV_LAYOUT(sizeof(display_text_args) == 56);
KV_LAYOUT(offsetof(display_text_args, mode) == 4);
KV_LAYOUT(offsetof(display_text_args, title) == 8);
KV_LAYOUT(offsetof(display_text_args, text) == 24);
KV_LAYOUT(sizeof(feed_paper_args) == 4);

/* data from 16 to the end of 1816 bytes leaves 1800 bytes for the image; height at 12 is the last
   field before it. */
KV_LAYOUT(sizeof(logo_args) == 1816);
KV_LAYOUT(offsetof(logo_args, height) == 12);
KV_LAYOUT(offsetof(logo_args, data) == 16);

/* The union has room for the largest record, the item list. */
KV_LAYOUT(sizeof(command_args) == sizeof(receipt_items_args));

#endif /* KV_TEST_RECORD_LAYOUT_H */
