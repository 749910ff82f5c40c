/*
 * Helpers for the C test programs that c_program_launcher runs: a check that
 * counts failures, a wait for a condition, and asking the launcher for a
 * register fault. C11 with POSIX; one program includes it once.
 */
#ifndef KV_TEST_C_PROGRAM_H
#define KV_TEST_C_PROGRAM_H

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int failures = 0;

#define CHECK(condition)                                                                  \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                                   \
        }                                                                                 \
    } while (0)

/* Waits until done() holds, up to the given seconds; 0 when it never did. */
static inline int WaitUntil(int (*done)(void), int seconds)
{
    const struct timespec step = {0, 10 * 1000 * 1000};
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (done())
            return 1;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= seconds)
            return 0;
        nanosleep(&step, NULL);
    }
}

/* Writes a fault line ("QR0000000002 code 35 85\n") on the launcher's control
   descriptor and waits for its answer on the other; 1 when it was applied. */
static inline int AskLauncher(int control, int done, const char* line)
{
    char answer[16];
    size_t n = 0;
    if (write(control, line, strlen(line)) != (ssize_t)strlen(line))
        return 0;
    while (n < sizeof answer - 1 && read(done, answer + n, 1) == 1 && answer[n] != '\n')
        ++n;
    answer[n] = '\0';
    return strcmp(answer, "done") == 0;
}

#endif /* KV_TEST_C_PROGRAM_H */
