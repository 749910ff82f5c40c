/*
 * The easy fiscal API as a C application uses it: only the public header and
 * the shared library, against a virtual register. Started by the JSON
 * interface's c_program_launcher with the ports of two virtual registers and
 * two descriptors (register faults asked for on the first, confirmed on the
 * second); only the first register is configured. Prints each failed check;
 * exits 0 when all hold.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "KvExternalEasy.h"
#include "c_program.h"

#define TERMINAL "QR0000000001"
#define PAIRING_WAIT_S 30
#define CASHIER_LOGIN_REQUIRED_TEXT "Bu işlem için önce kasiyer girişi yapılmalıdır."

/* Set by the status callback, which runs on a worker thread of the library. */
static atomic_int pairedSeen;
static atomic_int otherStatusSeen;

static void OnStatus(device_status_info info)
{
    if (strncmp(info.terminal, TERMINAL, sizeof info.terminal) == 0 && info.state == 4)
        atomic_store(&pairedSeen, 1);
    else
        atomic_fetch_add(&otherStatusSeen, 1);
}

static int TerminalPaired(void)
{
    return KV_is_device_paired(TERMINAL) == 1;
}

static int PairedWordSeen(void)
{
    return atomic_load(&pairedSeen) != 0;
}

static void BeforeTheStart(void)
{
    CHECK(KV_service_ready() == 0);
    CHECK(KV_is_device_paired(TERMINAL) == KV_ERROR_SERVICE_NOT_READY);
    CHECK(KV_login_cashier(TERMINAL, 1, "1234") == KV_ERROR_SERVICE_NOT_READY);
    CHECK(KV_start_service() == -1); /* nothing configured */
}

static void Commands(int control, int done)
{
    const char* lastError;
    const char* next;
    device_list* list = NULL;

    CHECK(KV_get_device_list(4, &list) == 0);
    next = list != NULL ? KV_get_next_terminal_no(list) : NULL;
    CHECK(next != NULL && strcmp(next, TERMINAL) == 0);

    CHECK(KV_login_cashier(TERMINAL, 1, "1234") == 0);
    lastError = KV_get_last_error(TERMINAL);
    CHECK(lastError != NULL && strcmp(lastError, "") == 0);

    /* The register refuses the next log-ins with its code 85. */
    CHECK(AskLauncher(control, done, TERMINAL " code 35 85\n"));
    CHECK(KV_login_cashier(TERMINAL, 1, "1234") == -85);
    lastError = KV_get_last_error(TERMINAL);
    CHECK(lastError != NULL && strcmp(lastError, CASHIER_LOGIN_REQUIRED_TEXT) == 0);
    CHECK(strcmp(KV_strerror(-85), CASHIER_LOGIN_REQUIRED_TEXT) == 0);
    CHECK(strcmp(KV_strerror(KV_ERROR_SERVICE_NOT_READY), "Harici Entegrasyon Servisi hazır değil") == 0);

    CHECK(AskLauncher(control, done, TERMINAL " code 35 -\n"));
    CHECK(KV_login_cashier(TERMINAL, 1, "1234") == 0);
    CHECK(strcmp(KV_get_last_error(TERMINAL), "") == 0);
}

int main(int argc, char** argv)
{
    int control, done;

    if (argc != 5) {
        fprintf(stderr, "usage: %s PORT1 PORT2 CONTROL_FD DONE_FD\n", argv[0]);
        return 2;
    }
    control = atoi(argv[3]);
    done = atoi(argv[4]);

    BeforeTheStart();
    CHECK(KV_config_add_device(TERMINAL) == 0);
    CHECK(KV_config_add_serial_interface(argv[1]) == 0);
    CHECK(KV_set_device_status_changed_cb(TERMINAL, OnStatus) == 0);
    CHECK(KV_start_service() == 0);
    CHECK(KV_service_ready() == 1);

    if (!WaitUntil(TerminalPaired, PAIRING_WAIT_S)) {
        fprintf(stderr, "the register did not pair within %d s\n", PAIRING_WAIT_S);
        return 1;
    }
    CHECK(KV_get_device_status(TERMINAL) == 4);
    if (!WaitUntil(PairedWordSeen, PAIRING_WAIT_S)) {
        fprintf(stderr, "the status callback did not see the terminal paired\n");
        ++failures;
    }
    Commands(control, done);
    CHECK(atomic_load(&otherStatusSeen) == 0);

    close(control);
    close(done);
    if (failures != 0)
        fprintf(stderr, "%d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
