/*
 * Compiled as C11 with warnings as errors: the public header is plain C, and a
 * C compiler lays the records out as the library does.
 */
#include <string.h>

#include "easy_record_layout.h"
#include "family_record_layout.h"
#include "record_layout.h"

int main(void)
{
    command_args args;
    memset(&args, 0, sizeof args);
    args.receipt_items.item_count = 1;
    memcpy(args.receipt_items.items[0].descr, "ELMA", 4);
    args.receipt_items.items[0].qty = 10000;
    return args.receipt_items.items[0].price == 0 ? 0 : 1;
}
