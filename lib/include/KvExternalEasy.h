/*
 * KvExternalEasy: device library for Turkish fiscal cash registers (ÖKC).
 * Public interface of the shared library libKvExternalEasy. C and C++.
 */
#ifndef KV_EXTERNAL_EASY_H
#define KV_EXTERNAL_EASY_H

#if defined(_WIN32)
#  define KV_EXPORT __declspec(dllexport)
#else
#  define KV_EXPORT __attribute__((visibility("default")))
#endif

/* Callbacks use the standard calling convention on 32-bit x86, the platform's
   own convention elsewhere. */
#if defined(__i386__) || defined(_M_IX86)
#  if defined(_MSC_VER)
#    define KV_STDCALL __stdcall
#  else
#    define KV_STDCALL __attribute__((stdcall))
#  endif
#else
#  define KV_STDCALL
#endif

#include <stdint.h>

/*
 * Argument records of the register commands (the command_args family).
 *
 * One record per command type (0-48); types without arguments have none.
 * Numbers are int32, already scaled by the caller (amounts in hundredths,
 * quantities and currency rates in ten-thousandths). Texts are UTF-8 in fixed
 * arrays: the value is the bytes up to the first zero, or the whole array when
 * it holds no zero. Zero a record before filling it. Fields follow each other
 * without padding: only 32-bit integers and texts occur, every integer falls on
 * a 4-byte boundary, and the packing is pinned to 4, the records' natural
 * alignment, so that every compiler and setting lays them out as a plain
 * declaration without any pragma does. Three records end in a text of 6 or 11
 * bytes and so carry padding after their last field (cashier_login_args and
 * technician_login_args 12 bytes, pharmacy_item_args 16). The library reads no
 * byte past the last field, so a record declared packed (10 or 15 bytes) is
 * read alike.
 *
 * A date field is day * 10000 + month * 100 + (year mod 100); a time field is
 * hour * 100 + minute.
 */
#pragma pack(push, 4)

/* Items that one item-list command carries, and the room of its record. */
#define KV_RECEIPT_ITEMS_PER_COMMAND 30
#define KV_RECEIPT_ITEMS_CAPACITY 60
/* Raw printer raster bytes of the merchant logo. */
#define KV_LOGO_RASTER_SIZE 1800

/* 0: sell one item; also one slot of the item list (7). */
typedef struct sale_item_args {
    char descr[24];
    int32_t qty;     /* quantity x 10000 */
    int32_t price;   /* x 100 */
    int32_t section; /* 1-8 */
    int32_t plu;
} sale_item_args;

/* 1: payment. */
typedef struct payment_args {
    char descr[16];
    int32_t amount; /* x 100 */
    int32_t type;
    int32_t index;
    int32_t receipt_id;
} payment_args;

/* 2: discount or surcharge (a discount may be a negative amount). */
typedef struct adjustment_args {
    char descr[16];
    int32_t amount; /* x 100 */
    int32_t type;
    int32_t index;
    int32_t mode;
} adjustment_args;

/* 4: subtotal. */
typedef struct subtotal_args {
    int32_t operation;
} subtotal_args;

/* 5: void an item. */
typedef struct item_void_args {
    char descr[24];
    int32_t qty;     /* x 10000 */
    int32_t price;   /* x 100 */
    int32_t section; /* 1-8 */
} item_void_args;

/* 6: information receipt; type 1 invoice, 2 e-invoice, 3 e-archive,
   4 advance payment, 5 collection. */
typedef struct info_receipt_args {
    char param1[16];
    char param2[16];
    char param4[16];
    int32_t type;
    int32_t param3;
    int32_t param5;
} info_receipt_args;

/* 7: sell a list of items; at most KV_RECEIPT_ITEMS_PER_COMMAND per command. */
typedef struct receipt_items_args {
    int32_t item_count;
    sale_item_args items[KV_RECEIPT_ITEMS_CAPACITY];
} receipt_items_args;

/* 9: receipt status. */
typedef struct receipt_status_args {
    int32_t receipt_id;
} receipt_status_args;

/* 11: print an X or Z report. */
typedef struct report_args {
    int32_t type;
    int32_t param1;
    int32_t param2;
    int32_t param3;
    int32_t param4;
} report_args;

/* 12: print an electronic-journal report. */
typedef struct ej_report_args {
    int32_t type;
    int32_t mode;
    int32_t param1;
    int32_t param2;
    int32_t param3;
    int32_t param4;
} ej_report_args;

/* 13: print a fiscal memory report; type 1 Z range, 2 dates, 3 current, 4 past. */
typedef struct fiscal_memory_report_args {
    int32_t type;
    int32_t param1;
    int32_t param2;
} fiscal_memory_report_args;

/* 14: define a VAT rate. */
typedef struct vat_args {
    int32_t vatId;
    int32_t vatRate; /* x 100 */
} vat_args;

/* 15: define a section. */
typedef struct section_args {
    char descr[16];
    int32_t sectionId;
    int32_t price; /* x 100 */
    int32_t vatId;
    int32_t limit; /* x 100 */
} section_args;

/* 16: define a PLU entry. */
typedef struct plu_args {
    char descr[16];
    int32_t pluId;
    int32_t price;
    int32_t sectionId;
    int32_t unit;
    char barcode[16];
} plu_args;

/* 17: set a header line. */
typedef struct header_line_args {
    char descr[32];
    int32_t lineNo;
    int32_t style;
} header_line_args;

/* 18: define a type/value entry. */
typedef struct type_value_args {
    char descr[16];
    int32_t type;
    int32_t value;
} type_value_args;

/* 19: define a currency. */
typedef struct currency_args {
    char descr[16];
    int32_t currencyId;
    int32_t rate; /* x 10000 */
} currency_args;

/* 20: set the receipt limit. */
typedef struct receipt_limit_args {
    int32_t limit; /* x 100 */
} receipt_limit_args;

/* 21: define a cashier. */
typedef struct cashier_args {
    char descr[16];
    int32_t cashierId;
    char password[4];
    int32_t isactive;
} cashier_args;

/* 22: set date and time. */
typedef struct datetime_args {
    int32_t date; /* day * 10000 + month * 100 + (year mod 100) */
    int32_t time; /* hour * 100 + minute */
} datetime_args;

/* 23: read a VAT rate. */
typedef struct read_vat_args {
    int32_t vatid;
} read_vat_args;

/* 24: read a section. */
typedef struct read_section_args {
    int32_t sectionid;
} read_section_args;

/* 25: read a PLU entry. */
typedef struct read_plu_args {
    int32_t pluid;
} read_plu_args;

/* 26: read a header line. */
typedef struct read_header_line_args {
    int32_t lineno;
} read_header_line_args;

/* 27: read a type/value entry. */
typedef struct read_type_value_args {
    int32_t type;
} read_type_value_args;

/* 28: read a currency. */
typedef struct read_currency_args {
    int32_t currencyid;
} read_currency_args;

/* 30: read a cashier. */
typedef struct read_cashier_args {
    int32_t cashierid;
} read_cashier_args;

/* 33: data query; index is the query kind. */
typedef struct data_query_args {
    int32_t index;
    int32_t param1;
    int32_t param2;
    int32_t param3;
    int32_t param4;
} data_query_args;

/* 34: change a password (both numbers). */
typedef struct change_password_args {
    int32_t old_password;
    int32_t new_password;
} change_password_args;

/* 35: cashier login. */
typedef struct cashier_login_args {
    int32_t cashierid;
    char password[6];
} cashier_login_args;

/* 36: administrator login. */
typedef struct admin_login_args {
    int32_t password;
} admin_login_args;

/* 37: technician login. */
typedef struct technician_login_args {
    int32_t technicianid;
    char password[6];
} technician_login_args;

/* 38: sale receipt details, one block. */
typedef struct receipt_details_args {
    int32_t receiptId;
    int32_t blockNo;
} receipt_details_args;

/* 39: pharmacy item. */
typedef struct pharmacy_item_args {
    int32_t amount; /* x 100 */
    char tckn[11];  /* citizen number, no terminator needed */
} pharmacy_item_args;

/* 40: print information lines. */
typedef struct info_lines_args {
    int32_t style;
    int32_t location;
    int32_t length; /* bytes in text */
    char text[128];
} info_lines_args;

/* 41: print a barcode. */
typedef struct barcode_args {
    int32_t type;
    char barcode[16];
} barcode_args;

/* 45: display text. */
typedef struct display_text_args {
    int32_t lcdId;
    int32_t mode;
    char title[16];
    char text[32];
} display_text_args;

/* 47: feed paper. */
typedef struct feed_paper_args {
    int32_t lineNum;
} feed_paper_args;

/* 48: program the merchant logo; the raster of KV_External_bmpToData. */
typedef struct logo_args {
    int32_t status;
    int32_t location;
    int32_t width;
    int32_t height;
    uint8_t data[KV_LOGO_RASTER_SIZE];
} logo_args;

/* Room for the record of any command type. */
typedef union command_args {
    sale_item_args sale_item;
    payment_args payment;
    adjustment_args adjustment;
    subtotal_args subtotal;
    item_void_args item_void;
    info_receipt_args info_receipt;
    receipt_items_args receipt_items;
    receipt_status_args receipt_status;
    report_args report;
    ej_report_args ej_report;
    fiscal_memory_report_args fiscal_memory_report;
    vat_args vat;
    section_args section;
    plu_args plu;
    header_line_args header_line;
    type_value_args type_value;
    currency_args currency;
    receipt_limit_args receipt_limit;
    cashier_args cashier;
    datetime_args datetime;
    read_vat_args read_vat;
    read_section_args read_section;
    read_plu_args read_plu;
    read_header_line_args read_header_line;
    read_type_value_args read_type_value;
    read_currency_args read_currency;
    read_cashier_args read_cashier;
    data_query_args data_query;
    change_password_args change_password;
    cashier_login_args cashier_login;
    admin_login_args admin_login;
    technician_login_args technician_login;
    receipt_details_args receipt_details;
    pharmacy_item_args pharmacy_item;
    info_lines_args info_lines;
    barcode_args barcode;
    display_text_args display_text;
    feed_paper_args feed_paper;
    logo_args logo;
} command_args;

#pragma pack(pop)

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library's daemon side: "1.3". The text is library-owned. */
KV_EXPORT const char* LibAppExtGetVersion(void);

/*
 * The JSON command interface.
 *
 * Terminal numbers are 12 characters ("QR..." or "QZ..."), zero-terminated.
 * Texts are UTF-8. None of these functions keeps a thread of its own; each
 * runs on the caller's thread.
 */

/* Device states: 1 disconnected, 2 connected (port found, not yet paired),
   4 paired; the device list also takes 0 (every terminal).

   A device event word holds the terminal's checksum in bits 31-16, the kind in
   bits 15-8 and the value in bits 7-0. Kind 1: the terminal was paired (4) or
   a paired terminal was lost (1). Kind 2: the terminal sent an answer on its
   own; the value is its command type (0xFF for an unknown one), and
   KV_External_GetMessage fetches it. */

/* Receives the sender name and a reply that no waiting call collects (chiefly
   the reply of a command sent without a reply buffer). The result is unused.
   Callbacks run on the thread that raised them, often a daemon thread that
   holds the daemon's locks: return promptly and do not wait for other threads
   that use this library. */
typedef int(KV_STDCALL* message_callback)(const char* sender, const char* message);
/* Receives the sender name ("KvDaemon.out") and a device event word. */
typedef int(KV_STDCALL* ready_callback)(const char* sender, uint32_t event_code);

/* Creates the in-process daemon and routes its messages and events to the
   callbacks of KV_External_SetCallBack. Always 0; may be repeated. */
KV_EXPORT int KV_External_OpenConnection(void);

/* Registration texts are JSON objects with the optional arrays "terminals"
   (terminal numbers) and "ports" (serial port names, e.g. "/dev/ttyUSB0"):
       {"terminals":["QR0000000001"], "ports": ["/dev/ttyUSB0"]}
   A text that is not such an object, or holds an element that is not a
   terminal number or not a port name, changes nothing. Ports, once added, stay
   for the life of the process. */

/* Adds the ports, then the terminals, and starts the daemon's threads (once per
   process). Routes replies to the message callback; leaves the event route and
   the callbacks as they are. */
KV_EXPORT void KV_ExternalStart(const char* registration);
/* Adds the terminals and the ports and starts the daemon's threads (once per
   process). Always 0. */
KV_EXPORT int KV_External_RegisterDevices(const char* registration);
/* Adds terminals and ports at run time; starts no thread. Always 0. */
KV_EXPORT int KV_External_InsertDevices(const char* registration);
/* Removes the listed terminals; "ports" is ignored. Always 0. */
KV_EXPORT int KV_External_RemoveDevices(const char* registration);

/* The terminal's state (1, 2 or 4), or -1 for an unknown terminal or NULL. */
KV_EXPORT int KV_External_GetDeviceStatus(const char* terminal);
/* Writes the device list of one state (0 for every terminal) as
   JSON into buffer, which must hold 2048 bytes: all 2048 are written, the text
   is zero-terminated. Always 0; a NULL buffer is left alone. */
KV_EXPORT int KV_External_GetDeviceList(char* buffer, int status);

/* Installs both callbacks, replacing the previous ones; NULL removes one. Safe
   to call while events are being delivered on other threads. */
KV_EXPORT void KV_External_SetCallBack(message_callback on_message, ready_callback on_ready);
/* Hand a text or an event to the installed callback; its result, or 0 when
   none is installed. */
KV_EXPORT int KV_External_OnStrMessage(const char* sender, const char* message);
KV_EXPORT int KV_External_OnReady(const char* sender, uint32_t event_code);

/* The terminal's checksum as found in bits 31-16 of its event words, in the low
   16 bits; -1 for NULL or a text shorter than 12 characters. */
KV_EXPORT int KV_External_calculateCRCofTerminalSeriNo(const char* terminal);

/*
 * Sends one command: command_type 0-48 and its record (NULL for the types
 * without arguments: 3, 8, 10, 29, 31, 32, 42, 43, 44, 46), on the caller's
 * thread. The register gets `wait` ms less one second to answer (9 s for any
 * wait below 10 s); a reply not in when the daemon gives up is then waited for
 * up to `wait` / 1000 tenths of a second (one second for waits below 10 s).
 *
 * With a reply buffer the result is the number of bytes copied into it (the
 * reply cut to reply_size - 1 bytes on a character boundary and
 * zero-terminated, the rest of the buffer zeroed), or the reply's "status"
 * when that is negative (-1 not sent or a damaged answer, -2 terminal not
 * registered or not paired, -4 no answer). Other statuses are the register's
 * response code, told only in the reply. Without a reply buffer (NULL) the
 * reply goes to the message callback and the result is 0. The result is -1,
 * with nothing sent, for a type above 48, a NULL terminal, a missing record,
 * an item count outside 0-30 or a reply_size below 1 with a buffer; and -1
 * when no reply came (the buffer zeroed).
 *
 * KV_External_SendCommand, KV_External_GetMessage and KV_External_getAPIversion
 * run one at a time. Inside a callback, where waiting could deadlock, they do
 * not wait for one another: a call that would have to gives up (-1, 0 with the
 * buffer untouched, "").
 */
KV_EXPORT int KV_External_SendCommand(const char* terminal, int command_type, const void* record, char* reply,
                                      int reply_size, uint32_t wait);
/* Fetches the answer that the terminal sent on its own (event kind 2) into
   buffer, cut to size - 1 bytes and zero-terminated; the buffer is left
   as it was when there is none (after about a second). Always 0. */
KV_EXPORT int KV_External_GetMessage(const char* terminal, char* buffer, int size);
/* The daemon's version reply ({"version":"..."}) or "", in a buffer owned by
   the calling thread and overwritten by its next call. */
KV_EXPORT const char* KV_External_getAPIversion(void);

#ifdef __cplusplus
}
#endif

#include "kv_easy_records.h"
#include "kv_easy.h"

#endif /* KV_EXTERNAL_EASY_H */
