/*
 * The easy fiscal API: payments of the open sale receipt, synchronous (the
 * caller waits up to the payment wait, KV_set_payment_timeout) or a card
 * payment on a worker thread of the library that reports to a callback.
 * Plain C; included by KvExternalEasy.h.
 *
 * Results as in kv_easy_cashier.h; KV_OPERATION_IN_PROGRESS (4) when the
 * register did not answer within the wait (the payment may still complete:
 * KV_query_receipt_status tells). Descriptions of at most 24 bytes
 * (KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH), of which the register gets the
 * first 16; a negative, NaN or infinite amount, a negative receipt id and a
 * NULL record are refused with -1 before anything is sent.
 */
#ifndef KV_EASY_PAYMENTS_H
#define KV_EASY_PAYMENTS_H

#include "kv_common.h"

#include "kv_easy.h"
#include "kv_easy_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Payment types; a currency payment names its currency by the index. */
#define PAYMENT_TYPE_CASH 1
#define PAYMENT_TYPE_CHEQUE 2
#define PAYMENT_TYPE_CARD 3
#define PAYMENT_TYPE_TICKET 4
#define PAYMENT_TYPE_CURRENCY 5
#define PAYMENT_TYPE_CURRENCY_TL 6

/* Pays the amount on the receipt. */
KV_EXPORT int KV_payment_item(const char* terminal, const char* descr, int payment_type, double amount, int index,
                              int receipt_id);
/* The same with the register's answer in result: zero when the answer was a
   failure, as it was when no answer came or the call was refused. */
KV_EXPORT int KV_payment_item_detailed(const char* terminal, const char* descr, int payment_type, double amount,
                                       int index, int receipt_id, payment_result* result);
KV_EXPORT int CS_KV_payment_item_detailed(const char* terminal, const char* descr, int payment_type, double amount,
                                          int index, int receipt_id, cs_payment_result* result);

/*
 * A card payment on a worker thread: 0 once started; the callback then
 * receives the payment's result (and the answer) on that thread, unless the
 * register did not answer within 10 s: its later answer reaches the
 * terminal's callback of the last card payment through the device events.
 * When that later answer is no longer to be had (a command of the terminal
 * took it first), the callback receives KV_PAYMENT_IN_PROGRESS (the payment
 * began; nothing else returns this code) and an all-zero answer: do not pay
 * again, KV_query_receipt_status tells how the payment ended.
 * KV_ERROR_DEVICE_NOT_PAIRED, the argument refusals above,
 * KV_DEVICE_NOT_REGISTERED for a terminal that is not configured,
 * KV_ERROR_MEMORY when no worker could be started.
 *
 * The answer record is the library's, one for each of the two detailed kinds
 * (payment_result, cs_payment_result), shared by all terminals and kept for
 * the life of the process, so a kept pointer never dangles. During the
 * callback it holds this payment's answer and nothing else: the next answer
 * of the same kind waits until the callback has returned. Afterwards it
 * holds whichever answer of its kind came last, and may change at any
 * moment: copy what you need before returning. For the same reason a
 * callback must not wait for another card payment's answer of its own kind
 * (that answer cannot come until it returns); starting one, and every other
 * call of the library, is fine.
 */
KV_EXPORT int KV_payment_item_credit(const char* terminal, const char* descr, double amount, int index,
                                     int receipt_id, payment_callback callback);
KV_EXPORT int KV_payment_item_credit_detailed(const char* terminal, const char* descr, double amount, int index,
                                              int receipt_id, payment_detailed_callback callback);
KV_EXPORT int CS_KV_payment_item_credit_detailed(const char* terminal, const char* descr, double amount, int index,
                                                 int receipt_id, cs_payment_detailed_callback callback);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_PAYMENTS_H */
