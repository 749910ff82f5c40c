/*
 * The easy fiscal API: baskets, the items of one sale receipt collected in
 * the library and printed with few commands (30 items a command). A basket
 * belongs to a terminal and is named by the receipt id KV_begin_sale_receipt
 * gave; it holds at most 60 items. KV_receipt_subtotal prints a basket that
 * still holds items before it asks for the subtotal. Plain C; included by
 * KvExternalEasy.h after kv_easy_sale_receipt.h.
 *
 * Results: 0; KV_ERROR_TERMINAL_NOT_FOUND for a terminal that is not
 * configured; KV_ERROR_INVALID_RECEIPT_ID for a negative receipt id; -1 for a
 * NULL terminal, item or description and for an item that cannot be sent (a
 * negative, NaN or infinite quantity or price, a negative PLU);
 * KV_ERROR_PRODUCT_ITEM_INVALID_SECTION for a section outside 1-8;
 * KV_ERROR_JSON_PARSE for a description that is not UTF-8, refused when the
 * item is added.
 */
#ifndef KV_EASY_BASKETS_H
#define KV_EASY_BASKETS_H

#include "kv_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Items a basket holds. */
#define KV_BASKET_CAPACITY 60

/* The caller's item (80 bytes; its doubles on 8-byte boundaries). */
typedef struct TReceiptItem {
    char description[24]; /* UTF-8; up to its first zero byte, at most 24 bytes */
    double qty;
    double price;
    int32_t section;      /* 1-8; written by the by-VAT adds */
    int32_t plu;          /* 0 for none */
    char barcode[16];     /* kept, not sent */
    int32_t sale_unit;    /* kept, not sent */
    int32_t reserved;     /* places vat_rate on an 8-byte boundary for every compiler */
    double vat_rate;      /* percent (18.0); read by the by-VAT adds only */
} TReceiptItem;

/* Creates the terminal's basket for the receipt id (0 also when it exists). */
KV_EXPORT int KV_create_basket(const char* terminal, int receipt_id);
/* Adds a copy of the item, creating the basket when there is none;
   KV_ERROR_MAX_ITEM (-46) for a 61st item. */
KV_EXPORT int KV_add_item_to_basket(const char* terminal, int receipt_id, const TReceiptItem* item);
/* The same from the item's fields (the description cut to 24 bytes). */
KV_EXPORT int CS_KV_add_item_to_basket(const char* terminal, int receipt_id, const char* descr, int plu, double qty,
                                       int section, double price);
/* Adds the item on the one section that carries its vat_rate, in the
   section/VAT cache read for the receipt's Z period, and writes that section
   into *item once added: also KV_ERROR_SECTION_VAT_CACHE_DISABLED,
   KV_ERROR_SECTION_VAT_CACHE, KV_ERROR_MULTIPLE_SECTION_FOR_TAX,
   KV_ERROR_SECTION_NOT_EXIST_FOR_TAX, with *item and the basket unchanged. */
KV_EXPORT int KV_add_item_to_basket_by_vat(const char* terminal, int receipt_id, TReceiptItem* item);
KV_EXPORT int CS_KV_add_item_to_basket_by_vat(const char* terminal, int receipt_id, const char* descr, int plu,
                                              double qty, double vat_rate, double price);
/* 0 when the basket holds no item (or there is none; none is created), -1
   when it holds items, KV_ERROR_TERMINAL_NOT_FOUND. */
KV_EXPORT int KV_basket_is_empty(const char* terminal, int receipt_id);
/* Empties the basket; 0 also when there is none. */
KV_EXPORT int KV_clear_basket(const char* terminal, int receipt_id);
/* Removes the basket; 0 also when there is none. */
KV_EXPORT int KV_destroy_basket(const char* terminal, int receipt_id);
/* Sells the basket's items on the open receipt, 30 a command: 0 once all
   are sold, the basket then empty. The items of each command that succeeded
   leave the basket at once, so after a failure (the failing command's
   result, KV_ERROR_SEND_FAILED, +1 for an empty answer) it holds the items of
   the failed command and those after them, and printing it again sells no
   item twice. KV_ERROR_DEVICE_NOT_PAIRED; KV_ERROR_INVALID_RECEIPT_ID when
   there is no such basket. An empty basket is sent as one command of no
   items. */
KV_EXPORT int KV_print_receipt_product_items(const char* terminal, int receipt_id);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_BASKETS_H */
