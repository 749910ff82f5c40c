/*
 * KvExternalEasy: device library for Turkish fiscal cash registers (ÖKC).
 * Public interface of the shared library libKvExternalEasy. C and C++.
 *
 * Applications include this file alone. The declarations stand in one file
 * per family, in this order.
 */
#ifndef KV_EXTERNAL_EASY_H
#define KV_EXTERNAL_EASY_H

#include "kv_common.h"          /* export and calling-convention markers, stdint */
#include "kv_command_records.h" /* command_args: the argument records of the register commands */
#include "kv_external.h"        /* LibAppExtGetVersion and the JSON command interface */

/* ---- The easy fiscal interface (KV_, CS_KV_) ----
   Its family files (its records, then its functions: kv_easy_records.h,
   kv_easy.h, ...) are included here, after the families above. */

#include "kv_easy_records.h"
#include "kv_easy.h"
#include "kv_easy_cashier.h"
#include "kv_easy_device_tables.h"
#include "kv_easy_sale_receipt.h"
#include "kv_easy_baskets.h"
#include "kv_easy_receipt_details.h"
#include "kv_easy_payments.h"
#include "kv_easy_reports.h"
#include "kv_easy_journal.h"
#include "kv_easy_display.h"
#include "kv_easy_info_receipts.h"
#include "kv_easy_bank.h"

#endif /* KV_EXTERNAL_EASY_H */
