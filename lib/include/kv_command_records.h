/* KvExternalEasy, public interface: the command_args family. Included by
   KvExternalEasy.h; C and C++. */
#ifndef KV_COMMAND_RECORDS_H
#define KV_COMMAND_RECORDS_H

#include "kv_common.h"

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

#endif /* KV_COMMAND_RECORDS_H */
