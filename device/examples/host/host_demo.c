/*
 * host_demo.c - the device library on a PC: draws the demo picture on
 * standard output, for a pipe into kestrix64-render or onto a serial port.
 *
 *   cc -std=c99 -I device -o host_demo device/examples/host/host_demo.c
 *   ./host_demo | kestrix64-render -o demo.png
 *   ./host_demo > /dev/ttyUSB0
 */
#define _POSIX_C_SOURCE 200809L
#include "../demo_scene.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int write_failed;

/* Each command arrives here whole and leaves in one write (or several, if
 * the pipe takes it in parts). */
static void write_stdout(void *user, const char *bytes, unsigned length)
{
    (void)user;
    while (length > 0 && !write_failed) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fprintf(stderr, "host_demo: cannot write to standard output: %s\n", strerror(errno));
            write_failed = 1;
            return;
        }
        bytes += n;
        length -= (unsigned)n;
    }
}

int main(void)
{
    k64_t term;
    int r;
    k64_init(&term, write_stdout, NULL);
    r = k64_demo_scene(&term, 100);
    if (r != K64_OK) {
        fprintf(stderr, "host_demo: the library refused a command (error %d)\n", r);
        return 1;
    }
    return write_failed ? 1 : 0;
}
