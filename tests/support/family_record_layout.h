/*
 * Sizes and key offsets of the records of the register-command families
 * (kv_easy_reports.h, kv_easy_journal.h, kv_easy_baskets.h, kv_easy_bank.h),
 * checked by C++ (tests/easy) and by C compilers for several targets
 * (tests/external), so that every compiler lays them out alike. C and C++.
 */
#ifndef KV_FAMILY_RECORD_LAYOUT_H
#define KV_FAMILY_RECORD_LAYOUT_H

#include <stddef.h>

#include "KvExternalEasy.h"
#include "layout_check.h"

KV_LAYOUT(sizeof(TFiscalReportDate) == 12);
KV_LAYOUT(offsetof(TFiscalReportDate, year) == 8);
KV_LAYOUT(sizeof(TPluSaleRecord) == 20);
KV_LAYOUT(offsetof(TPluSaleRecord, qty) == 4);
KV_LAYOUT(sizeof(cs_plu_sale_record) == 12);
KV_LAYOUT(sizeof(TDailyData) == 1388);
KV_LAYOUT(offsetof(TDailyData, surcharge_quantity) == 20);
KV_LAYOUT(offsetof(TDailyData, section_entry_count) == 176);
KV_LAYOUT(offsetof(TDailyData, section_name) == 276);
KV_LAYOUT(offsetof(TDailyData, currency_entry_count) == 948);
KV_LAYOUT(offsetof(TDailyData, vat_entry_count) == 1192);
KV_LAYOUT(sizeof(cs_daily_data) == 1084);
KV_LAYOUT(offsetof(cs_daily_data, section_entry_count) == 112);
KV_LAYOUT(offsetof(cs_daily_data, section_name) == 164);
KV_LAYOUT(offsetof(cs_daily_data, currency_entry_count) == 788);
KV_LAYOUT(offsetof(cs_daily_data, currency_name) == 816);
KV_LAYOUT(offsetof(cs_daily_data, vat_entry_count) == 984);
KV_LAYOUT(sizeof(TEJReportDate) == 20);
KV_LAYOUT(offsetof(TEJReportDate, year) == 16);
KV_LAYOUT(sizeof(ej_query_handle) == 25);
KV_LAYOUT(offsetof(ej_query_handle, terminal) == 12);
KV_LAYOUT(sizeof(TReceiptItem) == 80);
KV_LAYOUT(offsetof(TReceiptItem, qty) == 24);
KV_LAYOUT(offsetof(TReceiptItem, section) == 40);
KV_LAYOUT(offsetof(TReceiptItem, barcode) == 48);
KV_LAYOUT(offsetof(TReceiptItem, sale_unit) == 64);
KV_LAYOUT(offsetof(TReceiptItem, vat_rate) == 72);
KV_LAYOUT(sizeof(bank_entry) == 37);
KV_LAYOUT(offsetof(bank_entry, name) == 4);
KV_LAYOUT(sizeof(cs_bank_list) == 933);
KV_LAYOUT(offsetof(cs_bank_list, banks) == 8);

#endif /* KV_FAMILY_RECORD_LAYOUT_H */
