/*
 * The easy fiscal API: the table of Turkish banks by bank code, for showing
 * the bank that a card payment or a batch report names. Nothing here talks to
 * a register. Plain C; included by KvExternalEasy.h after kv_easy.h.
 *
 * Every text and record returned belongs to the library; callers never free
 * them.
 */
#ifndef KV_EASY_BANK_H
#define KV_EASY_BANK_H

#include "kv_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rows of the bank table. */
#define KV_BANK_COUNT 25
#define KV_BANK_NAME_SIZE 33

#pragma pack(push, 1)

/* One bank (37 bytes): name is upper-case UTF-8, zero-terminated, the rest of
   the field zero. */
typedef struct bank_entry {
    int32_t code;
    char name[KV_BANK_NAME_SIZE];
} bank_entry;

/* The table as plain records (933 bytes): count, 4 bytes not written, the
   rows one after another in table order. */
typedef struct cs_bank_list {
    int32_t count;
    int32_t reserved;
    bank_entry banks[KV_BANK_COUNT];
} cs_bank_list;

#pragma pack(pop)

/* An iteration over the table's rows, in table order. */
typedef struct bank_iterator {
    int32_t count;
    int32_t next_index;
    const bank_entry* table;
} bank_iterator;

/* The bank's name, or "UNKNOWN_BANK" for a code the table does not hold;
   valid for the life of the process. */
KV_EXPORT const char* KV_get_bank_name(int bank_code);
/* The library's one iterator, reset to the first row: every call of any
   thread resets it, so finish one iteration before starting another. */
KV_EXPORT bank_iterator* KV_get_bank_list(void);
/* The iterator's next row, or NULL after the last one (and for NULL). */
KV_EXPORT const bank_entry* KV_get_next_bank(bank_iterator* iterator);
/* The library's copy of the whole table, refilled by every call. */
KV_EXPORT cs_bank_list* CS_KV_get_bank_list(void);

#ifdef __cplusplus
}
#endif

#endif /* KV_EASY_BANK_H */
