/*
 * The easy fiscal API: the register's displays, printer, cash drawer, card
 * terminal batch and merchant logo, and lines printed on the receipt outside
 * its items (information lines, a barcode, a pharmacy item). Plain C;
 * included by KvExternalEasy.h after kv_easy.h.
 *
 * Every export returns 0 or: the register's refusal negated;
 * KV_ERROR_DEVICE_NOT_PAIRED; the length codes given below, with nothing
 * sent; KV_ERROR_SEND_FAILED when no answer came; KV_ERROR_SERVICE_NOT_READY
 * before KV_start_service; -1 for an empty answer and for arguments that
 * cannot be sent (a NULL logo, a negative line count or amount). Lengths are
 * in bytes of UTF-8 unless they say characters.
 */
#ifndef KV_EASY_DISPLAY_H
#define KV_EASY_DISPLAY_H

#include "kv_common.h"

#include "kv_command_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Barcode types, information-line styles and places; passed to the register
   as they are. */
#define BARCODE_TYPE_STANDART_1D 1
#define INFO_LINE_STYLE_NORMAL 1
#define INFO_LINE_STYLE_BOLD 2
#define INFO_LINE_POS_CURRENT_LINE 1
#define INFO_LINE_POS_TOP 2
#define INFO_LINE_POS_BEFORE_TOTAL 3
#define INFO_LINE_POS_BOTTOM 4

/* Characters of the customer display. */
#define KV_CUSTOMER_LCD_TEXT_MAX 8

/* A title (at most 16 bytes, else KV_ERROR_LCD_TITLE_LENGTH) and a text (at
   most 32, else KV_ERROR_LCD_TEXT_LENGTH) on the main display. */
KV_EXPORT int KV_print_main_lcd_text(const char* terminal, const char* title, const char* text, int mode);
/* A text of at most 8 characters on the customer display, padded with
   spaces; KV_ERROR_CUSTOMER_LCD_TEXT_LENGTH for NULL or a longer one. */
KV_EXPORT int KV_print_customer_lcd_text(const char* terminal, const char* text);
/* Closes the information screen of the main display. */
KV_EXPORT int KV_close_lcd_info_screen(const char* terminal);
KV_EXPORT int KV_feed_printer_paper(const char* terminal, int lines);
KV_EXPORT int KV_open_drawer(const char* terminal);
/* Closes the card terminal's batch at the bank. */
KV_EXPORT int KV_bank_batch_close(const char* terminal);
/* Programs the merchant logo: the record goes to the register as it is (the
   raster from KV_External_bmpToData). */
KV_EXPORT int KV_program_merchant_logo(const char* terminal, const logo_args* logo);
/* A barcode of at most 16 bytes (else KV_ERROR_BARCODE_LENGTH). */
KV_EXPORT int KV_print_barcode(const char* terminal, int type, const char* barcode);
/* An information line of at most 128 bytes (else KV_ERROR_INFO_LINE_LENGTH). */
KV_EXPORT int KV_print_info_lines(const char* terminal, int location, int style, const char* text);
/* A pharmacy item: the citizen identity number, exactly 11 bytes (else
   KV_ERROR_TCKN_LENGTH), and the amount. */
KV_EXPORT int KV_print_pharmacy_item(const char* terminal, const char* tckn, double amount);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_DISPLAY_H */
