/*
 * The easy fiscal API: configuration of terminals and ports, the service, the
 * error texts and the callbacks; the register commands follow in the family
 * files kv_easy_<family>.h. Plain C; included by KvExternalEasy.h.
 *
 * Terminal numbers are 12 characters beginning with "QR" or "QZ",
 * zero-terminated; texts are UTF-8, and a register command whose text is not
 * (beyond a last character cut short, which is left out) is refused with
 * KV_ERROR_JSON_PARSE, nothing sent. Every export runs on the caller's
 * thread; register commands of all threads and terminals run one at a time.
 * Results are the codes of kv_easy_records.h; an export that returns an int
 * returns KV_ERROR_MEMORY when memory runs out.
 */
#ifndef KV_EASY_H
#define KV_EASY_H

#include "kv_common.h"

#include "kv_easy_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Callbacks of the easy API, called with the exports' calling convention on a
   worker thread of the library, never with a lock of the library held: a
   callback may call any export. */
/* A terminal was paired (state 4) or a paired terminal was lost (state 1). */
typedef void (*device_status_changed_callback)(device_status_info info);
/* The register's answer to a card payment: the result code ... */
typedef void (*payment_callback)(int result);
/* ... with the decoded answer, or in integers (kv_easy_payments.h says how
   long the record holds it). */
typedef void (*payment_detailed_callback)(int result, const payment_result* answer);
typedef void (*cs_payment_detailed_callback)(int result, const cs_payment_result* answer);

/*
 * Configuration. Before KV_start_service: add terminals and ports, which the
 * start registers. Once started: insert terminals and ports into the running
 * service, remove terminals (ports stay for the life of the process).
 */
/* 0 added (or already there); KV_ERROR_TERMINAL_NO_NULL, _LENGTH or _FORMAT
   (also for a character the service cannot register: anything but printable
   ASCII, a quote, an apostrophe or a backslash); -1 when 64 terminals, as
   many as the service holds, are configured already, nothing added. */
KV_EXPORT int KV_config_add_device(const char* terminal);
/* 0 added; KV_ERROR_SERIAL_INTERFACE_NAME (NULL, empty or not UTF-8),
   KV_ERROR_SERIAL_INTERFACE_ALREADY_ADDED. */
KV_EXPORT int KV_config_add_serial_interface(const char* port);
/* 0 inserted; the terminal checks; KV_ERROR_TERMINAL_NO_ALREADY_ADDED;
   KV_ERROR_SERVICE_NOT_READY before the start; -1 the service did not take it
   or 64 terminals are configured already (the service is not told). */
KV_EXPORT int KV_config_insert_device(const char* terminal);
/* 0 inserted; as KV_config_add_serial_interface; KV_ERROR_SERVICE_NOT_READY. */
KV_EXPORT int KV_config_insert_serial_interface(const char* port);
/* 0 removed (the service no longer knows it), 1 the service still knows it;
   the terminal checks; KV_ERROR_SERVICE_NOT_READY. */
KV_EXPORT int KV_config_remove_device(const char* terminal);

/* Device lists by state: 0 every terminal, 1 disconnected, 2 connected, 4
   paired (3 and 5 list none and fail). KV_get_device_list points *list at a
   record of the library, refilled by the next list call of any thread;
   __CS_KV_get_device_list (and CS_KV_get_device_list) fills the caller's.
   0, KV_ERROR_SERVICE_NOT_READY, or -1 (*list NULL, the caller's record as it
   was). */
KV_EXPORT int KV_get_device_list(int state, device_list** list);
KV_EXPORT int __CS_KV_get_device_list(int state, device_list* list);
KV_EXPORT int CS_KV_get_device_list(int state, device_list* list);
/* The list's next terminal number, or NULL after the last one. */
KV_EXPORT const char* KV_get_next_terminal_no(device_list* list);
/* 0 when the service knows the terminal, -1 otherwise. */
KV_EXPORT int KV_is_device_registered(const char* terminal);
/* 0 with *model pointing at the library's model text ("M52EX" once a "QR"
   terminal was asked about; a "QZ" terminal leaves it as it is); the terminal
   checks; -1 for a NULL model. */
KV_EXPORT int KV_get_okc_model(const char* terminal, char** model);

/* Registers the configured terminals and ports and starts the service: 0,
   also when the service left some terminals out (its room taken by another
   client's: an error line names each), which then stay unknown to it;
   -1 with no terminal or no port configured; KV_ERROR_SERVICE_NOT_READY when
   the service holds none of the terminals, after which a service not started
   before does not count as started. May be repeated. */
KV_EXPORT int KV_start_service(void);
/* 1 once the service is started, else 0. */
KV_EXPORT int KV_service_ready(void);
/* The terminal's state (1 disconnected, 2 connected, 4 paired), -1 for an
   unknown terminal; KV_ERROR_SERVICE_NOT_READY before the start. */
KV_EXPORT int KV_get_device_status(const char* terminal);
/* 1 paired, 0 not (or unknown); KV_ERROR_SERVICE_NOT_READY before the start. */
KV_EXPORT int KV_is_device_paired(const char* terminal);
/* Switches the section/VAT cache of the sale functions off for good. 0. */
KV_EXPORT int KV_disable_section_vat_cache(void);
/* Stores the terminal's status-changed callback (NULL clears it): 0, or
   KV_DEVICE_NOT_REGISTERED for a terminal that is not configured. */
KV_EXPORT int KV_set_device_status_changed_cb(const char* terminal, device_status_changed_callback callback);

/* The text of a result code ("Tanımsız Hata" for a code without one); a
   constant of the library, never NULL. */
KV_EXPORT const char* KV_strerror(int code);
/* The message of the terminal's last failed command, "" after a successful
   one; NULL for a terminal that is not configured. The text is the calling
   thread's own copy for that terminal: each terminal has its own, and it
   stays as it is until the same thread asks about the same terminal again.
   It is freed when the calling thread ends: a text asked for on a thread that
   ends soon after (a library worker running a callback, a short-lived thread
   of the application) must be copied before that thread ends. */
KV_EXPORT const char* KV_get_last_error(const char* terminal);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_H */
