/*
 * main.c - example firmware for QEMU's mps2-an385 (Cortex-M3) with the
 * device library: a line editor on UART0 with the commands
 *
 *   HELP   the commands
 *   DEMO   draws the demo picture (demo_scene.h)
 *   PLOT   a live strip chart: 120 values, one every 25 ms
 *   CLEAR  clears the text screen and the graphics layer
 *   SIZE   asks the terminal for its graphics size and prints the answer
 *   RECV   takes pasted text until a line holding only "."; prints the line
 *          count, the byte count and the FNV-1a checksum (32 bits, offset
 *          basis 0x811C9DC5, prime 0x01000193) of the lines joined with CR
 *
 * Each received line is answered with a line feed, so a terminal that
 * paces its paste by the device's echo sends the next line at once.
 */
#include "../demo_scene.h"
#include "board.h"

#define LINE_MAX 80
#define PROMPT "m3> "

static k64_t term;

static void uart_write(void *user, const char *bytes, unsigned length)
{
    cmsdk_uart_t *u = (cmsdk_uart_t *)user;
    while (length--)
        uart_put(u, *bytes++);
}

static unsigned length_of(const char *text)
{
    unsigned n = 0;
    while (text[n])
        ++n;
    return n;
}

/* Plain text of any length, straight to the UART. */
static void say(const char *text)
{
    uart_write(UART0, text, length_of(text));
}

static int same_word(const char *line, const char *word)
{
    for (; *line && *word; ++line, ++word) {
        char c = *line >= 'a' && *line <= 'z' ? (char)(*line - 32) : *line;
        if (c != *word)
            return 0;
    }
    return *line == 0 && *word == 0;
}

static char *decimal(char *out, uint32_t v)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + (int)(v % 10u));
        v /= 10u;
    } while (v);
    while (n)
        *out++ = digits[--n];
    *out = 0;
    return out;
}

static char *hex8(char *out, uint32_t v)
{
    int i;
    for (i = 7; i >= 0; --i)
        *out++ = "0123456789ABCDEF"[(v >> (4 * i)) & 0xFu];
    *out = 0;
    return out;
}

static char *append(char *out, const char *s)
{
    while (*s)
        *out++ = *s++;
    *out = 0;
    return out;
}

/* Waits for the next received byte. */
static uint8_t next_byte(void)
{
    int c;
    while ((c = uart_get(UART0)) < 0) {
    }
    return (uint8_t)c;
}

static void help(void)
{
    say("Commands (any case):\r\n"
        "  HELP   this list\r\n"
        "  DEMO   draws shapes, fills and a strip chart\r\n"
        "  PLOT   a live strip chart\r\n"
        "  CLEAR  clears the screen and the graphics\r\n"
        "  SIZE   asks the terminal for its graphics size\r\n"
        "  RECV   takes pasted lines up to a line \".\", prints count and FNV-1a\r\n");
}

static void plot(void)
{
    k64_chart_t chart;
    unsigned n;
    uint32_t due = board_millis();
    k64_demo_chart_init(&chart);
    k64_clear(&term, chart.x1, chart.y1, chart.x2, chart.y2);
    for (n = 0; n < 120; ++n) {
        while ((int32_t)(board_millis() - due) < 0) {
        }
        due += 25u;
        k64_chart_push(&term, &chart, k64_demo_chart_value(n));
    }
    say("\r\nPlotted 120 values.\r\n");
}

/* The keys typed while the size query waits go to the line being typed. */
static void type_key(uint8_t c);

static void size(void)
{
    char text[80], *p;
    int r;
    if (k64_size_request(&term, board_millis(), 2000) != K64_OK)
        return;
    for (;;) {
        int c = uart_get(UART0);
        unsigned i;
        r = c < 0 ? k64_size_poll(&term, board_millis()) : k64_size_feed(&term, (uint8_t)c, board_millis());
        for (i = 0; i < term.key_count; ++i)
            type_key(term.keys[i]);
        if (r == K64_SIZE_ANSWER || r == K64_SIZE_TIMEOUT)
            break;
    }
    if (r == K64_SIZE_TIMEOUT) {
        say("\r\nNo size answer from the terminal within 2 s.\r\n");
        return;
    }
    p = append(text, "\r\nGraphics ");
    p = decimal(p, (uint32_t)term.width);
    p = append(p, " x ");
    p = decimal(p, (uint32_t)term.height);
    p = append(p, " pixels, cells ");
    p = decimal(p, (uint32_t)term.cell_w);
    p = append(p, " x ");
    p = decimal(p, (uint32_t)term.cell_h);
    append(p, "\r\n");
    say(text);
}

/* FNV-1a over the received lines joined with CR. The first byte of a line
 * is held back until it is clear the line is not the closing ".". */
typedef struct {
    uint32_t hash, lines, bytes;
} receipt_t;

static void hash_byte(receipt_t *r, uint8_t b)
{
    r->hash = (r->hash ^ b) * 0x01000193u;
    ++r->bytes;
}

/* The CR that joins a line to the one before it. */
static void start_line(receipt_t *r)
{
    if (r->lines > 0)
        hash_byte(r, '\r');
}

static void receive(void)
{
    receipt_t r = {0x811C9DC5u, 0, 0};
    uint32_t line_len = 0;
    uint8_t first = 0;
    char text[96], *p;
    say("Paste now; end with a line holding only \".\"\r\n");
    for (;;) {
        uint8_t b = next_byte();
        if (b == '\n')
            continue;
        if (b != '\r') {
            if (line_len == 0) {
                first = b;
            } else {
                if (line_len == 1) {
                    start_line(&r);
                    hash_byte(&r, first);
                }
                hash_byte(&r, b);
            }
            ++line_len;
            continue;
        }
        if (line_len == 1 && first == '.')
            break;
        if (line_len <= 1)
            start_line(&r);
        if (line_len == 1)
            hash_byte(&r, first);
        ++r.lines;
        line_len = 0;
        uart_put(UART0, '\n');
    }
    p = append(text, "Received ");
    p = decimal(p, r.lines);
    p = append(p, " lines, ");
    p = decimal(p, r.bytes);
    p = append(p, " bytes, FNV-1a ");
    p = hex8(p, r.hash);
    append(p, "\r\n");
    say(text);
}

static char line[LINE_MAX + 1];
static unsigned line_len;

static void run(const char *command)
{
    if (!*command) {
    } else if (same_word(command, "HELP")) {
        help();
    } else if (same_word(command, "DEMO")) {
        k64_demo_scene(&term, 100);
    } else if (same_word(command, "PLOT")) {
        plot();
    } else if (same_word(command, "CLEAR")) {
        k64_demo_clean(&term);
    } else if (same_word(command, "SIZE")) {
        size();
    } else if (same_word(command, "RECV")) {
        receive();
    } else {
        say("Unknown command: ");
        say(command);
        say(" (type HELP)\r\n");
    }
}

static void type_key(uint8_t c)
{
    if (c == '\r') {
        say("\r\n");
        line[line_len] = 0;
        line_len = 0;
        run(line);
        /* Keys typed while the command ran (SIZE) are the next line. */
        say(PROMPT);
        uart_write(UART0, line, line_len);
    } else if ((c == 8 || c == 127) && line_len > 0) {
        --line_len;
        say("\b \b");
    } else if (c >= 32 && c < 127 && line_len < LINE_MAX) {
        line[line_len++] = (char)c;
        uart_put(UART0, (char)c);
    }
}

int main(void)
{
    uart_start(UART0);
    board_start_tick();
    k64_init(&term, uart_write, UART0);
    say("\r\nKestrix64 device library on a Cortex-M3 (QEMU mps2-an385).\r\nType HELP for the commands.\r\n" PROMPT);
    for (;;)
        type_key(next_byte());
}
