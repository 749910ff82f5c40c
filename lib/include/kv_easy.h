/*
 * The easy fiscal API: its callbacks and the texts of its result codes.
 * Plain C; included by KvExternalEasy.h, which defines KV_EXPORT.
 *
 * Terminal numbers are 12 characters beginning with "QR" or "QZ",
 * zero-terminated; texts are UTF-8. Every export runs on the caller's thread;
 * register commands of all threads and terminals run one at a time. Results
 * are the codes of kv_easy_records.h.
 */
#ifndef KV_EASY_H
#define KV_EASY_H

#include <stdint.h>

#include "kv_easy_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Callbacks of the easy API, called with the exports' calling convention on a
   worker thread of the library, never with a lock of the library held. */
/* A terminal was paired (state 4) or a paired terminal was lost (state 1). */
typedef void (*device_status_changed_callback)(device_status_info info);
/* The register's answer to a card payment: the result code ... */
typedef void (*payment_callback)(int result);
/* ... with the decoded answer, valid until the next such answer arrives ... */
typedef void (*payment_detailed_callback)(int result, const payment_result* answer);
/* ... or with the decoded answer in integers, likewise. */
typedef void (*cs_payment_detailed_callback)(int result, const cs_payment_result* answer);

/* The text of a result code ("Tanımsız Hata" for a code without one); a
   constant of the library, never NULL. */
KV_EXPORT const char* KV_strerror(int code);
/* The message of the terminal's last failed command, "" after a successful
   one; NULL for a terminal that is not configured. The text is the calling
   thread's copy, valid until its next call. */
KV_EXPORT const char* KV_get_last_error(const char* terminal);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_H */
