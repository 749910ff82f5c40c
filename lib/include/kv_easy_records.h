/*
 * The easy fiscal API's result codes and the records it fills for applications.
 * Plain C; included by KvExternalEasy.h.
 */
#ifndef KV_EASY_RECORDS_H
#define KV_EASY_RECORDS_H

#include "kv_common.h"

/*
 * Results of the easy exports that return an int: 0 or a positive value on
 * success (a receipt id, a count, a state), 2 a terminal the service does not
 * know, 4 no answer within the wait, +1 a reply without a status, the negative
 * values below for failures. KV_strerror gives the text of each.
 */
enum kv_result_code {
    KV_SUCCESS = 0,
    KV_DEVICE_NOT_REGISTERED = 2,
    KV_OPERATION_IN_PROGRESS = 4,
    /* The register's response codes, negated (-3 also: the answer failed its
       authentication or decryption). */
    KV_ERROR_GENERIC = -1,
    KV_ERROR_PACKET = -2,
    KV_ERROR_CRYPTO = -3,
    KV_ERROR_ORDERING = -4,
    KV_ERROR_OKC_SALE_SCREEN = -7,
    KV_ERROR_RECEIPT_ID_MATCH_FAILED = -8,
    KV_ERROR_DEVICE_NOT_RESPONDING = -9,
    KV_ERROR_SAFE_AREA_COMMUNICATION = -10,
    KV_ERROR_SAFE_AREA_AUTH_FAILED = -11,
    KV_ERROR_SAFE_AREA_DOOR_OPEN = -12,
    KV_ERROR_SAFE_AREA_NETWORK_SAFETY = -13,
    KV_ERROR_SAFE_AREA_BATTERY_EMPTY = -14,
    KV_ERROR_SAFE_AREA_EMPTY = -18,
    KV_ERROR_SAFE_AREA_NOT_EMPTY = -19,
    KV_ERROR_FISCAL_COMMUNICATION = -20,
    KV_ERROR_FISCAL_NOT_INSTALLED = -21,
    KV_ERROR_FISCAL_NOT_INITIALIZED = -22,
    KV_ERROR_FISCAL_FULL = -23,
    KV_ERROR_FISCAL_WRONG_DEVICE = -24,
    KV_ERROR_FISCAL_DATA = -29,
    KV_ERROR_EJ_NOT_FOUND = -30,
    KV_ERROR_EJ_NOT_INSTALLED = -31,
    KV_ERROR_EJ_GETTING_FULL = -32,
    KV_ERROR_EJ_FULL = -33,
    KV_ERROR_EJ_OLD_OR_CLOSED = -34,
    KV_ERROR_EJ_WRONG_DEVICE = -35,
    KV_ERROR_EJ_DATA = -36,
    KV_ERROR_EJ_COMMUNICATION = -37,
    KV_ERROR_EJ_FULL_ONLY_ZREPORT = -38,
    KV_ERROR_RECEIPT_LIMIT = -40,
    KV_ERROR_SECTION_LIMIT = -41,
    KV_ERROR_SECTION_NOT_DEFINED = -42,
    KV_ERROR_VAT_NOT_DEFINED = -43,
    KV_ERROR_PLU_NOT_DEFINED = -44,
    KV_ERROR_PAYMENT_AMOUNT_ON_PAYMENT_TYPE = -45,
    KV_ERROR_MAX_ITEM = -46,
    KV_ERROR_VOID_AFTER_ITEM_DISCOUNT = -47,
    KV_ERROR_VOID_AFTER_PAYMENT = -48,
    KV_ERROR_OPERATION_CANCELLED = -51,
    KV_ERROR_NO_RECORD_FOUND_FOR_REPORT = -60,
    KV_ERROR_PAPER_OUT_OR_DOOR_OPEN = -70,
    KV_ERROR_PRINTER_HEAT = -71,
    KV_ERROR_INPUT_TIME_BEFORE_LAST_FISCAL = -72,
    KV_ERROR_EVENT_LOG_INTEGRITY = -73,
    KV_ERROR_TIME_BEFORE_LAST_FISCAL = -74,
    KV_ERROR_EXISTING_BARCODE = -75,
    KV_ERROR_REMOVED_EVENT_LOGS = -76,
    KV_ERROR_TIME_RESET = -77,
    KV_ERROR_TAKE_ZREPORT_WITH_PREVIOUS_EJ = -78,
    KV_ERROR_INVALID_IN_SERVICE_MODE = -79,
    KV_ERROR_DAILY_ZREPORT_LIMIT = -80,
    KV_ERROR_DAILY_ZREPORT_LIMIT_WARNING = -81,
    KV_ERROR_OFFLINE_TIME_LIMIT = -82,
    KV_ERROR_ZREPORT_WITH_DAILY_MEMORY = -83,
    KV_ERROR_ZREPORT_REQUIRED = -84,
    KV_ERROR_CASHIER_LOGIN_REQUIRED = -85,
    KV_ERROR_ADMIN_LOGIN_REQUIRED = -86,
    KV_ERROR_SERVICE_LOGIN_REQUIRED = -87,
    /* Base of the library's own codes; returned by nothing, no text. */
    KV_ERROR_LIBKVEXTERNAL_EASY_START = -1000,
    KV_ERROR_SERVICE_NOT_READY = -1002,
    KV_ERROR_BUSY = -1003,
    KV_ERROR_TERMINAL_NOT_FOUND = -1004,
    /* Memory ran out before anything was sent: any export that returns an
       int may give it. Once a command has gone out, memory that runs out
       gives KV_ERROR_GENERIC, as an answer that could not be read does: the
       register may have acted on the command. */
    KV_ERROR_MEMORY = -1006,
    /* A text that is not UTF-8, which the service could not read: refused
       before anything is sent. */
    KV_ERROR_JSON_PARSE = -1007,
    KV_ERROR_TERMINAL_NO_NULL = -1020,
    KV_ERROR_TERMINAL_NO_LENGTH = -1021,
    KV_ERROR_TERMINAL_NO_FORMAT = -1022,
    KV_ERROR_SERIAL_INTERFACE_NAME = -1030,
    KV_ERROR_SERIAL_INTERFACE_ALREADY_ADDED = -1031,
    KV_ERROR_TERMINAL_NO_ALREADY_ADDED = -1032,
    KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH = -1040,
    KV_ERROR_PRODUCT_ITEM_INVALID_SECTION = -1041,
    KV_ERROR_MULTIPLE_SECTION_FOR_TAX = -1042,
    KV_ERROR_SECTION_VAT_CACHE = -1043,
    KV_ERROR_SECTION_NOT_EXIST_FOR_TAX = -1044,
    KV_ERROR_SECTION_VAT_CACHE_DISABLED = -1045,
    KV_ERROR_TAXID_LENGTH = -1050,
    KV_ERROR_INVOICE_SERIAL_LENGTH = -1051,
    KV_ERROR_DEVICE_NOT_PAIRED = -1060,
    KV_ERROR_INVALID_RECEIPT_ID = -1070,
    KV_ERROR_INVALID_CURRENCY_ID = -1071,
    KV_ERROR_SET_CASHIER_PASSWORD_LENGTH = -1100,
    KV_EJ_REPORT_END = -1101,
    KV_INVALID_SALE_RECEIPT_NO_OR_ZNO = -1102,
    KV_PAYMENT_IN_PROGRESS = -1103,
    KV_ERROR_BARCODE_LENGTH = -1104,
    KV_ERROR_INFO_LINE_LENGTH = -1105,
    KV_ERROR_TCKN_LENGTH = -1106,
    KV_ERROR_HEADER_LINE_LENGTH = -1107,
    KV_ERROR_HEADER_LINE_NO = -1108,
    KV_ERROR_LCD_TITLE_LENGTH = -1109,
    KV_ERROR_LCD_TEXT_LENGTH = -1110,
    KV_ERROR_CUSTOMER_LCD_TEXT_LENGTH = -1111,
    KV_ERROR_SEND_FAILED = -1112,
    KV_ERROR_CARD_PAYMENT_NOT_SUPPORTED = -1113,
};

/* Room of the device list record, and the bytes of one terminal number with
   its terminator. */
#define KV_DEVICE_LIST_CAPACITY 1024
#define KV_TERMINAL_NO_SIZE 13

/*
 * The records below are packed to 4 bytes: a double follows the previous field
 * directly, without padding to 8, and the sizes are part of the interface.
 * Amounts are in the currency's units (the register's hundredths divided by
 * 100). Text fields are UTF-8: "zero-terminated" ones hold at most size - 1
 * bytes and a zero; the others are filled up to their size and carry no zero
 * when full.
 */
#pragma pack(push, 4)

/* The decoded answer to a payment (84 bytes). */
typedef struct payment_result {
    int32_t receipt_state;     /* 1 the receipt is closed, 0 it is not yet fully paid */
    double change;
    int32_t date;              /* YYMMDD */
    int32_t time;              /* HHMM */
    int32_t time_value;        /* date and time as local seconds since 1970, 0 without them */
    int32_t receipt_no;
    int32_t z_no;
    double total_vat;
    double net_total;
    double payment_cash;
    double payment_ccard;
    double payment_credit;
    double payment_currency;
    int32_t item_count;
} payment_result;

/* payment_result as integers (56 bytes): the amounts in hundredths. */
typedef struct cs_payment_result {
    int32_t receipt_state;
    int32_t change;
    int32_t date;
    int32_t time;
    int32_t time_value;
    int32_t receipt_no;
    int32_t z_no;
    int32_t total_vat;
    int32_t net_total;
    int32_t payment_cash;
    int32_t payment_ccard;
    int32_t payment_credit;
    int32_t payment_currency;
    int32_t item_count;
} cs_payment_result;

/* One section (56 bytes). descr is zero-terminated when read alone, filled to
   32 bytes when read as part of the section table. */
typedef struct TSectionTable {
    char descr[32];
    int32_t id;
    double price;
    int32_t vat_id;
    double limit;
} TSectionTable;

/* All sections (452 bytes), in the register's order. */
typedef struct sections_table {
    int32_t count;
    TSectionTable sections[8];
} sections_table;

/* One VAT rate in percent (12 bytes), and all of them (100 bytes). */
typedef struct vat_entry {
    int32_t vat_id;
    double rate;
} vat_entry;

typedef struct vats_table {
    int32_t count;
    vat_entry vats[8];
} vats_table;

/* One section in integers (48 bytes): descr filled to 32 bytes, no zero when
   full; price and limit in hundredths. */
typedef struct cs_section_entry {
    char descr[32];
    int32_t id;
    int32_t price;
    int32_t vat_id;
    int32_t limit;
} cs_section_entry;

/* All sections in integers (388 bytes). */
typedef struct cs_sections_table {
    int32_t count;
    cs_section_entry sections[8];
} cs_sections_table;

/* One VAT rate in hundredths of a percent (8 bytes), and all of them (68 bytes). */
typedef struct cs_vat_entry {
    int32_t vat_id;
    int32_t rate;
} cs_vat_entry;

typedef struct cs_vats_table {
    int32_t count;
    cs_vat_entry vats[8];
} cs_vats_table;

/* A PLU entry (52 bytes); descr and barcode filled to 16 bytes, no zero when
   full. */
typedef struct plu_entry {
    char descr[16];
    int32_t plu_id;
    double price;
    int32_t section_id;
    int32_t reserved;
    char barcode[16];
} plu_entry;

/* A receipt header line (40 bytes); descr zero-terminated. */
typedef struct THeaderInfo {
    char descr[32];
    int32_t line_no;
    int32_t style;
} THeaderInfo;

/* A foreign currency (44 bytes); descr zero-terminated, rate in local units. */
typedef struct TCurrencyTable {
    char descr[32];
    int32_t id;
    double rate;
} TCurrencyTable;

/* A foreign currency in integers (40 bytes): rate in ten-thousandths. */
typedef struct cs_currency_entry {
    char descr[32];
    int32_t id;
    int32_t rate;
} cs_currency_entry;

/* A PLU entry in integers (48 bytes): price in hundredths; descr and barcode
   as in plu_entry. */
typedef struct cs_plu_entry {
    char descr[16];
    int32_t plu_id;
    int32_t price;
    int32_t section_id;
    int32_t reserved;
    char barcode[16];
} cs_plu_entry;

/* Cashier status values. */
#define CASHIER_STATUS_ACTIVE 1
#define CASHIER_STATUS_INACTIVE 2

/* A cashier (44 bytes); descr zero-terminated, password its four characters. */
typedef struct TCashierInfo {
    char descr[32];
    int32_t id;
    char password[4];
    int32_t status;
} TCashierInfo;

/* The summary of a past day (32 bytes); the amounts in hundredths. */
typedef struct TOldDailyData {
    int32_t z_index;
    int32_t ej_no;
    int32_t date;
    int32_t time;
    int32_t z_total;
    int32_t z_total_vat;
    int32_t cumulative_total;
    int32_t cumulative_vat;
} TOldDailyData;

/* The first and last Z report and sale of the electronic journal (64 bytes). */
typedef struct TEJDetailsData {
    int32_t first_z_z_no;
    int32_t first_z_receipt_no;
    int32_t first_z_date;
    int32_t first_z_time;
    int32_t last_z_z_no;
    int32_t last_z_receipt_no;
    int32_t last_z_date;
    int32_t last_z_time;
    int32_t first_sale_z_no;
    int32_t first_sale_receipt_no;
    int32_t first_sale_date;
    int32_t first_sale_time;
    int32_t last_sale_z_no;
    int32_t last_sale_receipt_no;
    int32_t last_sale_date;
    int32_t last_sale_time;
} TEJDetailsData;

/* One item of a finished receipt (64 bytes). */
typedef struct receipt_detail_item {
    char descr[24];
    double qty;
    double price;
    int32_t section;
    int32_t plu;
    double discount;
    double surcharge;
} receipt_detail_item;

/* One payment line of a finished receipt (40 bytes). */
typedef struct receipt_payment_detail {
    char descr[24];
    int32_t type;
    int32_t operator_id;
    double amount;
} receipt_payment_detail;

/* A finished sale receipt (6316 bytes): its header and totals, up to 60
   items (a second block of the register's answer from entry 30) and up to 60
   payment lines. */
typedef struct TSaleReceiptDetails {
    int32_t rec_date;   /* YYMMDD */
    int32_t rec_time;   /* HHMM */
    int32_t timestamp;  /* date and time as local seconds since 1970 */
    int32_t receipt_no;
    int32_t z_no;
    double total_vat;
    double net_total;
    double payment_cash;
    double payment_ccard;
    double payment_credit;
    double payment_currency;
    int32_t item_count; /* of the whole receipt */
    receipt_detail_item items[60];
    int32_t payment_item_count;
    receipt_payment_detail payment_details[60];
} TSaleReceiptDetails;

/* One item in integers (48 bytes): descr zero-terminated, qty in
   ten-thousandths, money in hundredths. */
typedef struct cs_receipt_detail_item {
    char descr[24];
    int32_t qty;
    int32_t price;
    int32_t section;
    int32_t plu;
    int32_t discount;
    int32_t surcharge;
} cs_receipt_detail_item;

/* One payment line in integers (36 bytes): descr zero-terminated, amount in
   hundredths. */
typedef struct cs_receipt_payment_detail {
    char descr[24];
    int32_t type;
    int32_t operator_id;
    int32_t amount;
} cs_receipt_payment_detail;

/* A finished sale receipt in integers (5092 bytes). */
typedef struct cs_sale_receipt_details {
    int32_t rec_date;
    int32_t rec_time;
    int32_t timestamp;
    int32_t receipt_no;
    int32_t z_no;
    int32_t total_vat;
    int32_t net_total;
    int32_t payment_cash;
    int32_t payment_ccard;
    int32_t payment_credit;
    int32_t payment_currency;
    int32_t item_count;
    cs_receipt_detail_item items[60];
    int32_t payment_item_count;
    cs_receipt_payment_detail payment_details[60];
} cs_sale_receipt_details;

/* The state of a receipt (132 bytes); descr zero-terminated. */
typedef struct TReceiptStatus {
    int32_t status_code;
    char descr[128];
} TReceiptStatus;

/* Terminal numbers of the terminals in one state (13320 bytes); walked with
   KV_get_next_terminal_no. */
typedef struct device_list {
    int32_t count;
    int32_t next_index;
    char terminals[KV_DEVICE_LIST_CAPACITY][KV_TERMINAL_NO_SIZE];
} device_list;

#pragma pack(pop)

/* What a status-changed callback receives, by value (17 bytes, no padding). */
#pragma pack(push, 1)
typedef struct device_status_info {
    char terminal[KV_TERMINAL_NO_SIZE]; /* zero-padded */
    int32_t state;                      /* 4 paired, 1 lost after being paired */
} device_status_info;
#pragma pack(pop)

#endif /* KV_EASY_RECORDS_H */
