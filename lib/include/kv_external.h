/*
 * KvExternalEasy: the library version and the JSON command interface
 * (KV_External_), with its two callback types. Included by KvExternalEasy.h;
 * C and C++.
 */
#ifndef KV_EXTERNAL_H
#define KV_EXTERNAL_H

#include "kv_common.h"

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
 * runs on the caller's thread. When memory runs out, each gives its failure
 * result as below (-1; 0 and "" where nothing else can be said).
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
   callbacks of KV_External_SetCallBack. 0 (-1 only when memory runs out); may
   be repeated. */
KV_EXPORT int KV_External_OpenConnection(void);

/* Registration texts are JSON objects with the optional arrays "terminals"
   (terminal numbers) and "ports" (serial port names, e.g. "/dev/ttyUSB0"):
       {"terminals":["QR0000000001"], "ports": ["/dev/ttyUSB0"]}
   A terminal number is 12 printable ASCII characters without quotes or
   backslashes. A text that is not such an object, or holds an element that is
   not a terminal number or not a port name, changes nothing. Ports, once added, stay
   for the life of the process. */

/* Adds the ports, then the terminals, and starts the daemon's threads (once per
   process). Routes replies to the message callback; leaves the event route and
   the callbacks as they are. */
KV_EXPORT void KV_ExternalStart(const char* registration);
/* Adds the terminals and the ports and starts the daemon's threads (once per
   process). 0, or -1 when the text was refused or a terminal could not be
   registered (64 are listed already). */
KV_EXPORT int KV_External_RegisterDevices(const char* registration);
/* Adds terminals and ports at run time; starts no thread. Results as above. */
KV_EXPORT int KV_External_InsertDevices(const char* registration);
/* Removes the listed terminals; "ports" is ignored. 0, or -1 for a text that
   was refused. */
KV_EXPORT int KV_External_RemoveDevices(const char* registration);

/* The terminal's state (1, 2 or 4), or -1 for an unknown terminal or NULL. */
KV_EXPORT int KV_External_GetDeviceStatus(const char* terminal);
/* Writes the device list of one state (0 for every terminal) as
   JSON into buffer, which must hold 2048 bytes: all 2048 are written, the text
   is zero-terminated. 0; -1 with 2048 zeros when the list would not fit (it
   is never cut); a NULL buffer is left alone. */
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
 * registered or not paired, -4 no answer), read from the whole reply however
 * small the buffer. Other statuses are the register's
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

/*
 * Converts a 1-bit BMP file image held in memory (bottom-up rows,
 * uncompressed or bit fields) into the printer raster of the merchant logo:
 * bands of 8 pixel rows, one byte per pixel column in each band, the band's
 * top row in bit 0, a set bit printing a dot (pixel value 0, black in the
 * usual palette). The raster is meant for logo_args.data: width x
 * ceil(height / 8) bytes are written, and a logo of more than
 * KV_LOGO_RASTER_SIZE (1800) raster bytes, which no logo record holds, is
 * refused (a logo 576 pixels wide, for 80 mm paper, has at most 24 rows).
 * The image must hold the bytes its header's file size names; nothing beyond
 * them is read.
 *
 * 0 with *width (pixels), *bands (of 8 rows) and *size (bytes) written; else,
 * with nothing written: 513 (0x201) image NULL; 5641 (0x1609) no "BM", a
 * short header, a compression other than 0 or 3, a width or height outside
 * 1-2040, or pixel rows beyond the file size; 5892 (0x1704) not 1 bit per
 * pixel; 5894 (0x1706) raster NULL, or more than KV_LOGO_RASTER_SIZE bytes of
 * it. Prints the raster in hexadecimal on standard output.
 */
KV_EXPORT int KV_External_bmpToData(const uint8_t* image, uint8_t* raster, uint16_t* width, uint16_t* bands,
                                    uint32_t* size);

#ifdef __cplusplus
}
#endif

#endif /* KV_EXTERNAL_H */
