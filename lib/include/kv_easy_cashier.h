/*
 * The easy fiscal API: the register's date and time, cashiers and log-ins.
 * Plain C; included by KvExternalEasy.h after kv_easy.h.
 *
 * Every register command here returns: 0 or the register's refusal negated
 * (-85: a cashier must log in first); KV_ERROR_DEVICE_NOT_PAIRED;
 * KV_ERROR_SEND_FAILED when no answer came; KV_ERROR_SERVICE_NOT_READY before
 * KV_start_service; -1 for an empty answer and for arguments that cannot be
 * sent (a negative cashier id, a NULL record).
 */
#ifndef KV_EASY_CASHIER_H
#define KV_EASY_CASHIER_H

#include "kv_common.h"

#include "kv_easy_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the register's clock to the local date and time of time_value
   (seconds since 1970 UTC, unsigned: good until 2106); seconds are not sent.
   The command is posted without waiting for the register: 0 once posted. */
KV_EXPORT int KV_set_datetime(const char* terminal, uint32_t time_value);
/* Defines a cashier; the name is cut to 16 bytes, the password must be
   exactly 4 characters (KV_ERROR_SET_CASHIER_PASSWORD_LENGTH). active: 1
   active, 2 inactive. */
KV_EXPORT int KV_set_cashier(const char* terminal, int cashier_id, const char* name, const char* password,
                             int active);
/* Reads a cashier: 0 with info filled, else -1 (the register's refusal is
   then KV_get_last_error's text). info is zeroed once the register answered.
   The answer printed on standard output shows the password as "***"; only
   info holds it. */
KV_EXPORT int KV_get_cashier(const char* terminal, int cashier_id, TCashierInfo* info);
/* Reads the cashier logged in now (two commands): as KV_get_cashier. */
KV_EXPORT int KV_get_active_cashier(const char* terminal, TCashierInfo* info);
/* Logs a cashier in: -1 for a NULL terminal or password; only the first 6
   bytes of the password are sent; +1 for an answer without a status. */
KV_EXPORT int KV_login_cashier(const char* terminal, int cashier_id, const char* password);
/* Logs the administrator in; +1 for an answer without a status. */
KV_EXPORT int KV_login_admin(const char* terminal, int password);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_CASHIER_H */
