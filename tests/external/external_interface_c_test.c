/*
 * The JSON command interface as a C application uses it: only the public
 * header and the shared library. Started by c_program_launcher with the ports
 * of two virtual registers and two descriptors: on the first it asks the
 * launcher for register faults, on the second the launcher says when they are
 * done. Prints each failed check; exits 0 when all hold.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "KvExternalEasy.h"
#include "c_program.h"

#define TERMINAL1 "QR0000000001"
#define TERMINAL2 "QR0000000002"
#define PAIRING_WAIT_S 30
#define MESSAGE_WAIT_S 20

/* Filled by the callbacks, which run on the daemon's threads. */
static atomic_int pairedEvents;
static atomic_int messageEvents;
static atomic_uint lastMessageEvent;
static atomic_int wrongSenders;
static atomic_int repliesSeen;
static char lastReply[4096];

static int KV_STDCALL OnReady(const char* sender, uint32_t word)
{
    if (sender == NULL || strcmp(sender, "KvDaemon.out") != 0)
        atomic_fetch_add(&wrongSenders, 1);
    const uint32_t kind = (word >> 8) & 0xFFu;
    const uint32_t value = word & 0xFFu;
    if (kind == 1 && value == 4)
        atomic_fetch_add(&pairedEvents, 1);
    if (kind == 2) {
        atomic_store(&lastMessageEvent, word);
        atomic_fetch_add(&messageEvents, 1);
    }
    return 0;
}

/* Reaches it: the reply of a command sent without a reply buffer, on the
   sending thread. */
static int KV_STDCALL OnMessage(const char* sender, const char* message)
{
    if (sender == NULL || strcmp(sender, "libKvExternal") != 0)
        atomic_fetch_add(&wrongSenders, 1);
    snprintf(lastReply, sizeof lastReply, "%s", message);
    atomic_fetch_add(&repliesSeen, 1);
    return 0;
}

static void PauseBriefly(void)
{
    const struct timespec step = {0, 10 * 1000 * 1000};
    nanosleep(&step, NULL);
}

/* Waits until the counter reaches the value, up to the given seconds. */
static int WaitFor(atomic_int* counter, int value, int seconds)
{
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (atomic_load(counter) >= value)
            return 1;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= seconds)
            return 0;
        PauseBriefly();
    }
}

static int Contains(const char* text, const char* part)
{
    return strstr(text, part) != NULL;
}

/* A command with a reply buffer; the reply must be the register's "00". */
static void ExpectSuccess(const char* terminal, int type, const void* record)
{
    char reply[2048];
    char terminalMember[64];
    const int result = KV_External_SendCommand(terminal, type, record, reply, (int)sizeof reply, 10000);
    snprintf(terminalMember, sizeof terminalMember, "\"terminal Seri no\":\"%s\"", terminal);
    if (result <= 0 || (size_t)result != strlen(reply) || !Contains(reply, "\"status\":0,") ||
        !Contains(reply, terminalMember)) {
        fprintf(stderr, "type %d: result %d, reply %s\n", type, result, reply);
        ++failures;
    }
}

static void SendCommandOfEachRecordKind(void)
{
    sale_item_args item;
    char small[16];
    receipt_items_args* list;
    logo_args* logo;
    int k;

    /* No record. */
    ExpectSuccess(TERMINAL1, 8, NULL);

    /* A simple record. */
    memset(&item, 0, sizeof item);
    memcpy(item.descr, "ELMA", 4);
    item.qty = 10000;
    item.price = 150;
    item.section = 1;
    ExpectSuccess(TERMINAL1, 0, &item);

    /* The item list, in a record with room for 60 slots. */
    list = calloc(1, sizeof *list);
    list->item_count = 2;
    list->items[0] = item;
    list->items[1] = item;
    memcpy(list->items[1].descr, "ARMUT", 5);
    ExpectSuccess(TERMINAL1, 7, list);
    list->item_count = 31; /* more than one command carries */
    CHECK(KV_External_SendCommand(TERMINAL1, 7, list, small, (int)sizeof small, 10000) == -1);
    free(list);

    /* The logo. */
    logo = calloc(1, sizeof *logo);
    logo->status = 1;
    logo->width = 288;
    logo->height = 50;
    for (k = 0; k < KV_LOGO_RASTER_SIZE; ++k)
        logo->data[k] = (uint8_t)k;
    ExpectSuccess(TERMINAL1, 48, logo);
    free(logo);

    /* The same terminal's other commands go on; the second terminal answers too. */
    ExpectSuccess(TERMINAL2, 31, NULL);
}

static void FailuresComeBackAsResults(void)
{
    char reply[2048];
    CHECK(KV_External_SendCommand("QR0000000009", 8, NULL, reply, (int)sizeof reply, 0) == -2);
    CHECK(Contains(reply, "\"status\":-2"));
    CHECK(KV_External_SendCommand(TERMINAL1, 49, NULL, reply, (int)sizeof reply, 0) == -1);
    CHECK(KV_External_SendCommand(NULL, 8, NULL, reply, (int)sizeof reply, 0) == -1);
    CHECK(KV_External_SendCommand(TERMINAL1, 0, NULL, reply, (int)sizeof reply, 0) == -1);
}

static void CommandWithoutReplyBuffer(void)
{
    const int before = atomic_load(&repliesSeen);
    CHECK(KV_External_SendCommand(TERMINAL1, 46, NULL, NULL, 0, 10000) == 0);
    CHECK(atomic_load(&repliesSeen) == before + 1);
    CHECK(Contains(lastReply, "\"terminal Seri no\":\"" TERMINAL1 "\""));
}

static void UnsolicitedAnswer(int control, int done)
{
    char buffer[2048];
    char reply[2048];
    const int before = atomic_load(&messageEvents);
    uint32_t word;

    CHECK(AskLauncher(control, done, TERMINAL2 " unsolicited FF8E02\n"));
    /* The answer lies on the line; the next command to that register reads it
       first (or the keep-alive does, whichever comes first). */
    CHECK(KV_External_SendCommand(TERMINAL2, 31, NULL, reply, (int)sizeof reply, 10000) > 0);
    if (!WaitFor(&messageEvents, before + 1, MESSAGE_WAIT_S)) {
        fprintf(stderr, "no event for the unsolicited answer\n");
        ++failures;
        return;
    }
    word = atomic_load(&lastMessageEvent);
    CHECK((int)(word >> 16) == KV_External_calculateCRCofTerminalSeriNo(TERMINAL2));
    CHECK((word & 0xFFu) == 1); /* FF8E02 answers the payment, command type 1 */

    memset(buffer, 0, sizeof buffer);
    CHECK(KV_External_GetMessage(TERMINAL2, buffer, (int)sizeof buffer) == 0);
    if (!Contains(buffer, "\"terminal Seri no\":\"" TERMINAL2 "\"") || !Contains(buffer, "\"status\":0,")) {
        fprintf(stderr, "fetched message: %s\n", buffer);
        ++failures;
    }
}

static void RemoveATerminal(void)
{
    char list[2048];
    char reply[256];
    CHECK(KV_External_RemoveDevices("{\"terminals\":[\"" TERMINAL2 "\"]}") == 0);
    CHECK(KV_External_GetDeviceStatus(TERMINAL2) == -1);
    CHECK(KV_External_GetDeviceStatus(TERMINAL1) == 4);
    CHECK(KV_External_GetDeviceList(list, 0) == 0);
    CHECK(strcmp(list, "{\"statusType\":0,\"devices\":[\"" TERMINAL1 "\"]}") == 0);
    CHECK(KV_External_SendCommand(TERMINAL2, 31, NULL, reply, (int)sizeof reply, 0) == -2);
}

int main(int argc, char** argv)
{
    char registration[512];
    char list[2048];
    int control, done;

    if (argc != 5) {
        fprintf(stderr, "usage: %s PORT1 PORT2 CONTROL_FD DONE_FD\n", argv[0]);
        return 2;
    }
    control = atoi(argv[3]);
    done = atoi(argv[4]);

    CHECK(KV_External_calculateCRCofTerminalSeriNo(TERMINAL1) == 0x1452);
    CHECK(KV_External_calculateCRCofTerminalSeriNo(TERMINAL2) == 0x1452);
    CHECK(strcmp(LibAppExtGetVersion(), "1.3") == 0);

    CHECK(KV_External_OpenConnection() == 0);
    KV_External_SetCallBack(OnMessage, OnReady);
    snprintf(registration, sizeof registration, "{\"terminals\":[\"%s\", \"%s\"], \"ports\": [\"%s\", \"%s\"]}",
             TERMINAL1, TERMINAL2, argv[1], argv[2]);
    CHECK(KV_External_RegisterDevices(registration) == 0);

    if (!WaitFor(&pairedEvents, 2, PAIRING_WAIT_S)) {
        fprintf(stderr, "the registers did not pair within %d s (%d paired)\n", PAIRING_WAIT_S,
                atomic_load(&pairedEvents));
        return 1;
    }
    CHECK(KV_External_GetDeviceStatus(TERMINAL1) == 4);
    CHECK(KV_External_GetDeviceStatus(TERMINAL2) == 4);
    CHECK(KV_External_GetDeviceList(list, 4) == 0);
    CHECK(strcmp(list, "{\"statusType\":4,\"PAIRED\":[\"" TERMINAL1 "\",\"" TERMINAL2 "\"]}") == 0);

    SendCommandOfEachRecordKind();
    FailuresComeBackAsResults();
    CommandWithoutReplyBuffer();
    UnsolicitedAnswer(control, done);
    CHECK(strcmp(KV_External_getAPIversion(), "{\"version\":\"1.0.0.30\"}") == 0);
    RemoveATerminal();
    CHECK(atomic_load(&wrongSenders) == 0);

    close(control);
    close(done);
    if (failures != 0)
        fprintf(stderr, "%d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
