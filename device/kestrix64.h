/*
 * kestrix64.h - draw on a Kestrix64 terminal from a board's firmware.
 *
 * One header, C99 and C++, static inline functions only: no heap, no stdio,
 * nothing from the C library but <stdint.h>, integer arithmetic only (no
 * floating point, no 64-bit arithmetic), so it builds for a Cortex-M3 with
 * -ffreestanding -nostdlib and needs nothing linked beside it. (A core
 * without a divide instruction, such as the Cortex-M0, links libgcc's
 * division: -lgcc.)
 *
 * The board supplies one function that writes bytes to the serial line:
 *
 *     static void uart_write(void *user, const char *bytes, unsigned length);
 *     k64_t term;
 *     k64_init(&term, uart_write, &uart0);
 *     k64_ink(&term, K64_RGB(0, 255, 0), 1);
 *     k64_line(&term, 10, 20, 300, 200);
 *
 * Every command (or escape sequence) is built whole in a buffer on the
 * stack (about 260 bytes) and handed to the write function in ONE call, so
 * text written by another task can never land inside a command, and an
 * RTOS needs to lock only around that one call. The calls that draw a
 * shape of several commands (k64_polyline, k64_fill_rect, k64_chart_push)
 * make one write per command. A command longer than the terminal accepts
 * (K64_MAX_COMMAND bytes, DLE and CR included) is refused with
 * K64_ERR_TOO_LONG and nothing is written.
 *
 * Results: K64_OK (0) or a negative K64_ERR_... code.
 *
 * Colours are 0xRRGGBB (K64_RGB builds one). Black cannot be drawn: on the
 * graphics layer 0x000000 is transparent and lets the text show through.
 * k64_ink therefore draws a request for black as 0x010101, the nearest
 * drawable colour (it looks black); k64_ink_erase sets the transparent ink
 * on purpose, to rub drawings out.
 *
 * A line feed sent right after a graphics command is dropped by the
 * terminal; send "\r\n" (the CR comes first and ends that rule) or text.
 *
 * Like any C code, the compiler may turn a clear or copy of a structure
 * into a call to memset or memcpy; a board without a C library supplies
 * the two (examples/qemu-mps2-an385/startup.c shows them).
 *
 * Coordinates are pixels of the graphics layer: (0, 0) top left, x to the
 * right, y down; the layer is 80 cells by 24 cells. Drawing outside it is
 * clipped by the terminal.
 */
#ifndef KESTRIX64_H
#define KESTRIX64_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Longest command or sequence the terminal accepts, framing included. */
#define K64_MAX_COMMAND 250

#define K64_OK 0
#define K64_ERR_TOO_LONG (-1) /* would exceed K64_MAX_COMMAND bytes: not sent */
#define K64_ERR_ARGUMENT (-2) /* an argument outside what the call takes: not sent */
#define K64_ERR_NO_WRITER (-3) /* k64_init was not given a write function */

#define K64_RGB(r, g, b) ((((uint32_t)(r) & 0xFFu) << 16) | (((uint32_t)(g) & 0xFFu) << 8) | ((uint32_t)(b) & 0xFFu))
#define K64_BLACK_DRAWN 0x010101u /* what a request for black ink draws */

/* The eight text colours of the SGR sequences (30..37 / 40..47). */
enum k64_colour {
    K64_COLOUR_BLACK = 0,
    K64_COLOUR_RED,
    K64_COLOUR_GREEN,
    K64_COLOUR_YELLOW,
    K64_COLOUR_BLUE,
    K64_COLOUR_MAGENTA,
    K64_COLOUR_CYAN,
    K64_COLOUR_WHITE,
    K64_COLOUR_DEFAULT = -1 /* the terminal's default (SGR 39 / 49) */
};

/* Text styles for k64_attributes; only SGR 0 removes a style, so the call
 * always starts from 0. */
#define K64_STYLE_BOLD 0x01u
#define K64_STYLE_DIM 0x02u
#define K64_STYLE_UNDERLINE 0x04u
#define K64_STYLE_REVERSE 0x08u

/* Results of the size query parser. */
#define K64_SIZE_IDLE 0    /* no query waiting */
#define K64_SIZE_PENDING 1 /* still waiting for the answer */
#define K64_SIZE_ANSWER 2  /* answer read: width, height, cell_w, cell_h set */
#define K64_SIZE_TIMEOUT 3 /* no answer in time: the query is given up */

typedef void (*k64_write_fn)(void *user, const char *bytes, unsigned length);

typedef struct k64 {
    k64_write_fn write;
    void *user;
    /* Cell size in pixels for k64_cell_x/y: the design font's 10 x 22
     * until k64_set_cell_size or a size answer says otherwise. */
    int32_t cell_w, cell_h;
    /* Graphics layer size from the last size answer (0 before one). */
    int32_t width, height;
    /* Last ink set through this library, for k64_fill_rect and the strip
     * chart (ink_known is 0 until the first k64_ink). */
    uint32_t ink;
    int32_t pen;
    uint8_t ink_known;
    /* Size query parser (see k64_size_request). */
    uint8_t size_state;
    uint8_t size_digits;
    uint8_t held_len;
    uint8_t held[16];
    int32_t size_w, size_h;
    uint32_t size_start, size_timeout;
    /* Bytes the last k64_size_feed or k64_size_poll found to be typed keys,
     * not part of the answer: the board handles them as input, in order. */
    uint8_t keys[16];
    uint8_t key_count;
} k64_t;

/* ------------------------------------------------------------ buffers */

typedef struct k64_buf {
    char data[K64_MAX_COMMAND];
    unsigned len;
    uint8_t overflow;
} k64_buf_t;

static inline void k64_buf_start(k64_buf_t *b)
{
    b->len = 0;
    b->overflow = 0;
}

static inline void k64_buf_byte(k64_buf_t *b, char c)
{
    if (b->len < K64_MAX_COMMAND)
        b->data[b->len++] = c;
    else
        b->overflow = 1;
}

static inline void k64_buf_text(k64_buf_t *b, const char *s)
{
    while (*s)
        k64_buf_byte(b, *s++);
}

/* A signed decimal without leading zeros; INT32_MIN included. */
static inline void k64_buf_int(k64_buf_t *b, int32_t v)
{
    char digits[11];
    int n = 0;
    uint32_t u = v < 0 ? (uint32_t)0 - (uint32_t)v : (uint32_t)v;
    if (v < 0)
        k64_buf_byte(b, '-');
    do {
        digits[n++] = (char)('0' + (int)(u % 10u));
        u /= 10u;
    } while (u != 0);
    while (n > 0)
        k64_buf_byte(b, digits[--n]);
}

/* Hands the buffer to the board's write function in one call. */
static inline int k64_buf_send(const struct k64 *k, const k64_buf_t *b)
{
    if (!k->write)
        return K64_ERR_NO_WRITER;
    if (b->overflow)
        return K64_ERR_TOO_LONG;
    k->write(k->user, b->data, b->len);
    return K64_OK;
}

/* ------------------------------------------------------------ setup */

static inline void k64_init(k64_t *k, k64_write_fn write, void *user)
{
    unsigned i;
    char *p = (char *)k;
    for (i = 0; i < sizeof *k; ++i)
        p[i] = 0;
    k->write = write;
    k->user = user;
    k->cell_w = 10;
    k->cell_h = 22;
}

static inline int k64_set_cell_size(k64_t *k, int32_t cell_w, int32_t cell_h)
{
    if (cell_w < 1 || cell_h < 1)
        return K64_ERR_ARGUMENT;
    k->cell_w = cell_w;
    k->cell_h = cell_h;
    return K64_OK;
}

/* Left and top pixel of a cell (column 1..80, row 1..24). */
static inline int32_t k64_cell_x(const k64_t *k, int32_t column)
{
    return (column - 1) * k->cell_w;
}

static inline int32_t k64_cell_y(const k64_t *k, int32_t row)
{
    return (row - 1) * k->cell_h;
}

/* Width and height of the whole layer for the current cell size. */
static inline int32_t k64_layer_width(const k64_t *k)
{
    return 80 * k->cell_w;
}

static inline int32_t k64_layer_height(const k64_t *k)
{
    return 24 * k->cell_h;
}

/* ------------------------------------------------------------ graphics */

/* Any graphics command: DLE, the keyword, the parameters separated by
 * blanks, CR. The named calls below all come through here. */
static inline int k64_command(k64_t *k, const char *keyword, const int32_t *params, unsigned count)
{
    k64_buf_t b;
    unsigned i;
    k64_buf_start(&b);
    k64_buf_byte(&b, '\x10');
    k64_buf_text(&b, keyword);
    for (i = 0; i < count; ++i) {
        k64_buf_byte(&b, ' ');
        k64_buf_int(&b, params[i]);
    }
    k64_buf_byte(&b, '\r');
    return k64_buf_send(k, &b);
}

static inline int k64_command2(k64_t *k, const char *keyword, int32_t a, int32_t b)
{
    int32_t p[2];
    p[0] = a;
    p[1] = b;
    return k64_command(k, keyword, p, 2);
}

static inline int k64_command4(k64_t *k, const char *keyword, int32_t a, int32_t b, int32_t c, int32_t d)
{
    int32_t p[4];
    p[0] = a;
    p[1] = b;
    p[2] = c;
    p[3] = d;
    return k64_command(k, keyword, p, 4);
}

static inline int k64_command6(k64_t *k, const char *keyword, int32_t a, int32_t b, int32_t c, int32_t d,
                               int32_t e, int32_t f)
{
    int32_t p[6];
    p[0] = a;
    p[1] = b;
    p[2] = c;
    p[3] = d;
    p[4] = e;
    p[5] = f;
    return k64_command(k, keyword, p, 6);
}

/* Makes a rectangle transparent; both corners are included. */
static inline int k64_clear(k64_t *k, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return k64_command4(k, "C", x1, y1, x2, y2);
}

/* Clears the whole layer whatever the font: the rectangle reaches beyond
 * the largest layer the terminal makes and is clipped to it. */
static inline int k64_clear_all(k64_t *k)
{
    return k64_clear(k, 0, 0, 32767, 32767);
}

/* The colour as the terminal draws it: black becomes K64_BLACK_DRAWN. */
static inline uint32_t k64_drawable(uint32_t rgb)
{
    rgb &= 0xFFFFFFu;
    return rgb == 0 ? K64_BLACK_DRAWN : rgb;
}

static inline int k64_ink_exact(k64_t *k, uint32_t rgb, int32_t width)
{
    int r = k64_command4(k, "I", (int32_t)((rgb >> 16) & 0xFFu), (int32_t)((rgb >> 8) & 0xFFu),
                         (int32_t)(rgb & 0xFFu), width);
    if (r == K64_OK) {
        k->ink = rgb & 0xFFFFFFu;
        k->pen = width;
        k->ink_known = 1;
    }
    return r;
}

/* Ink colour (0xRRGGBB) and pen width in pixels (at least 1). */
static inline int k64_ink(k64_t *k, uint32_t rgb, int32_t width)
{
    if (width < 1)
        return K64_ERR_ARGUMENT;
    return k64_ink_exact(k, k64_drawable(rgb), width);
}

/* The transparent ink: what is drawn with it is rubbed out. */
static inline int k64_ink_erase(k64_t *k, int32_t width)
{
    if (width < 1)
        return K64_ERR_ARGUMENT;
    return k64_ink_exact(k, 0, width);
}

static inline int k64_line(k64_t *k, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return k64_command4(k, "L", x1, y1, x2, y2);
}

static inline int k64_moveto(k64_t *k, int32_t x, int32_t y)
{
    return k64_command2(k, "M", x, y);
}

static inline int k64_drawto(k64_t *k, int32_t x, int32_t y)
{
    return k64_command2(k, "D", x, y);
}

/* One pixel in the ink colour, whatever the pen width. */
static inline int k64_plot(k64_t *k, int32_t x, int32_t y)
{
    return k64_command2(k, "P", x, y);
}

/* Flood fill in the ink colour, bounded by pixels of that colour. */
static inline int k64_fill(k64_t *k, int32_t x, int32_t y)
{
    return k64_command2(k, "F", x, y);
}

/* Shifts a rectangle's content by (dx, dy); uncovered strips turn
 * transparent. */
static inline int k64_scroll(k64_t *k, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy)
{
    return k64_command6(k, "S", x1, y1, x2, y2, dx, dy);
}

/* Part of the ellipse inscribed in the box, clockwise from bearing1 to
 * bearing2 in degrees (0 up, 90 right); equal bearings draw all of it. */
static inline int k64_arc(k64_t *k, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t bearing1,
                          int32_t bearing2)
{
    return k64_command6(k, "A", x1, y1, x2, y2, bearing1, bearing2);
}

static inline int k64_ellipse(k64_t *k, int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    if (rx < 0 || ry < 0)
        return K64_ERR_ARGUMENT;
    return k64_arc(k, cx - rx, cy - ry, cx + rx, cy + ry, 0, 0);
}

static inline int k64_circle(k64_t *k, int32_t cx, int32_t cy, int32_t r)
{
    return k64_ellipse(k, cx, cy, r, r);
}

/* A polyline through n points (xy holds x0, y0, x1, y1, ...): a MOVETO and
 * n - 1 DRAWTO commands, each written on its own. */
static inline int k64_polyline(k64_t *k, const int32_t *xy, unsigned n)
{
    unsigned i;
    int r;
    if (n < 2)
        return K64_ERR_ARGUMENT;
    r = k64_moveto(k, xy[0], xy[1]);
    for (i = 1; i < n && r == K64_OK; ++i)
        r = k64_drawto(k, xy[2 * i], xy[2 * i + 1]);
    return r;
}

/* A filled rectangle in the current ink, both corners included: cleared,
 * outlined with a one-pixel pen, flood-filled inside. The fill only sees
 * the cleared area, so earlier drawings inside cannot stop it. A wider pen
 * is narrowed for the outline and set back afterwards. */
static inline int k64_fill_rect(k64_t *k, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int32_t t, pen = k->pen;
    int r;
    if (!k->ink_known)
        return K64_ERR_ARGUMENT; /* the ink must be known to fill with it */
    if (x2 < x1) {
        t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y2 < y1) {
        t = y1;
        y1 = y2;
        y2 = t;
    }
    r = k64_clear(k, x1, y1, x2, y2);
    if (r != K64_OK || k->ink == 0)
        return r; /* with the transparent ink the clear was all of it */
    if (pen != 1)
        r = k64_ink_exact(k, k->ink, 1);
    if (r == K64_OK)
        r = k64_moveto(k, x1, y1);
    if (r == K64_OK)
        r = k64_drawto(k, x2, y1);
    if (r == K64_OK)
        r = k64_drawto(k, x2, y2);
    if (r == K64_OK)
        r = k64_drawto(k, x1, y2);
    if (r == K64_OK)
        r = k64_drawto(k, x1, y1);
    if (r == K64_OK && x2 - x1 >= 2 && y2 - y1 >= 2)
        r = k64_fill(k, x1 + 1, y1 + 1);
    if (r == K64_OK && pen != 1)
        r = k64_ink_exact(k, k->ink, pen);
    return r;
}

/* ------------------------------------------------------------ text */

static inline void k64_buf_csi(k64_buf_t *b)
{
    k64_buf_byte(b, '\x1b');
    k64_buf_byte(b, '[');
}

/* Text as it is, in one write; refused beyond K64_MAX_COMMAND bytes so a
 * long text cannot hold the line in one piece for too long. */
static inline int k64_text(k64_t *k, const char *text)
{
    k64_buf_t b;
    k64_buf_start(&b);
    k64_buf_text(&b, text);
    return k64_buf_send(k, &b);
}

static inline void k64_buf_cursor(k64_buf_t *b, int32_t row, int32_t column)
{
    k64_buf_csi(b);
    k64_buf_int(b, row);
    k64_buf_byte(b, ';');
    k64_buf_int(b, column);
    k64_buf_byte(b, 'H');
}

/* Cursor to row 1..24, column 1..80. */
static inline int k64_cursor(k64_t *k, int32_t row, int32_t column)
{
    k64_buf_t b;
    if (row < 1 || column < 1)
        return K64_ERR_ARGUMENT;
    k64_buf_start(&b);
    k64_buf_cursor(&b, row, column);
    return k64_buf_send(k, &b);
}

/* Cursor position and text in one write. */
static inline int k64_text_at(k64_t *k, int32_t row, int32_t column, const char *text)
{
    k64_buf_t b;
    if (row < 1 || column < 1)
        return K64_ERR_ARGUMENT;
    k64_buf_start(&b);
    k64_buf_cursor(&b, row, column);
    k64_buf_text(&b, text);
    return k64_buf_send(k, &b);
}

static inline int k64_csi_final(k64_t *k, const char *parameters, char final)
{
    k64_buf_t b;
    k64_buf_start(&b);
    k64_buf_csi(&b);
    k64_buf_text(&b, parameters);
    k64_buf_byte(&b, final);
    return k64_buf_send(k, &b);
}

/* The whole screen in the background colour; the cursor stays. */
static inline int k64_erase_screen(k64_t *k)
{
    return k64_csi_final(k, "2", 'J');
}

/* From the cursor to the end of the screen. */
static inline int k64_erase_below(k64_t *k)
{
    return k64_csi_final(k, "", 'J');
}

static inline int k64_erase_line(k64_t *k)
{
    return k64_csi_final(k, "2", 'K');
}

/* From the cursor to the end of its line. */
static inline int k64_erase_line_end(k64_t *k)
{
    return k64_csi_final(k, "", 'K');
}

static inline int k64_home(k64_t *k)
{
    return k64_csi_final(k, "", 'H');
}

static inline void k64_buf_colour(k64_buf_t *b, int base, int colour)
{
    k64_buf_byte(b, ';');
    k64_buf_int(b, colour == K64_COLOUR_DEFAULT ? base + 9 : base + colour);
}

/* Sets every text attribute at once: SGR 0, the styles (K64_STYLE_...),
 * then the foreground and background (0..7 or K64_COLOUR_DEFAULT). */
static inline int k64_attributes(k64_t *k, unsigned styles, int foreground, int background)
{
    k64_buf_t b;
    if (foreground < -1 || foreground > 7 || background < -1 || background > 7 || styles > 0x0Fu)
        return K64_ERR_ARGUMENT;
    k64_buf_start(&b);
    k64_buf_csi(&b);
    k64_buf_byte(&b, '0');
    if (styles & K64_STYLE_BOLD)
        k64_buf_text(&b, ";1");
    if (styles & K64_STYLE_DIM)
        k64_buf_text(&b, ";2");
    if (styles & K64_STYLE_UNDERLINE)
        k64_buf_text(&b, ";4");
    if (styles & K64_STYLE_REVERSE)
        k64_buf_text(&b, ";7");
    k64_buf_colour(&b, 30, foreground);
    k64_buf_colour(&b, 40, background);
    k64_buf_byte(&b, 'm');
    return k64_buf_send(k, &b);
}

static inline int k64_colour(k64_t *k, int foreground, int background)
{
    return k64_attributes(k, 0, foreground, background);
}

static inline int k64_reset_attributes(k64_t *k)
{
    return k64_csi_final(k, "0", 'm');
}

/* Scroll region rows top..bottom (1 <= top < bottom <= 24); the terminal
 * homes the cursor. */
static inline int k64_scroll_region(k64_t *k, int32_t top, int32_t bottom)
{
    k64_buf_t b;
    if (top < 1 || bottom > 24 || top >= bottom)
        return K64_ERR_ARGUMENT;
    k64_buf_start(&b);
    k64_buf_csi(&b);
    k64_buf_int(&b, top);
    k64_buf_byte(&b, ';');
    k64_buf_int(&b, bottom);
    k64_buf_byte(&b, 'r');
    return k64_buf_send(k, &b);
}

static inline int k64_scroll_region_reset(k64_t *k)
{
    return k64_csi_final(k, "", 'r');
}

/* ESC 7 / ESC 8: cursor cell and attributes (ESC [ s / u are not
 * understood by the terminal). A restore takes the save once. */
static inline int k64_save_cursor(k64_t *k)
{
    return k64_text(k, "\x1b"
                       "7");
}

static inline int k64_restore_cursor(k64_t *k)
{
    return k64_text(k, "\x1b"
                       "8");
}

static inline int k64_cursor_visible(k64_t *k, int visible)
{
    return k64_csi_final(k, "?25", visible ? 'h' : 'l');
}

/* ------------------------------------------------------------ size query */

/* Parser states: what the next byte of an answer "W, H\r" must be. */
#define K64__SZ_OFF 0
#define K64__SZ_WIDTH 1  /* first width digit, or more digits, or ',' */
#define K64__SZ_BLANK 2  /* ' ' after the comma */
#define K64__SZ_HEIGHT 3 /* height digits, or CR */

/* Plausible answers only: 80 x 24 whole cells, 8 to 64 pixels wide and 8
 * to 128 high (the terminal's cells are at least 8 wide; its largest font
 * stays well inside). */
static inline int k64__size_plausible(int32_t w, int32_t h)
{
    return w % 80 == 0 && h % 24 == 0 && w >= 80 * 8 && w <= 80 * 64 && h >= 24 * 8 && h <= 24 * 128;
}

/* One byte through the matcher: 0 fits so far, 1 completes an answer,
 * -1 cannot belong to an answer at this point. */
static inline int k64__size_step(k64_t *k, uint8_t c)
{
    int digit = c >= '0' && c <= '9';
    switch (k->size_state) {
    case K64__SZ_WIDTH:
        if (digit && !(k->size_digits == 0 && c == '0') && k->size_digits < 5) {
            k->size_w = k->size_w * 10 + (c - '0');
            ++k->size_digits;
            return 0;
        }
        if (c == ',' && k->size_digits > 0) {
            k->size_state = K64__SZ_BLANK;
            k->size_digits = 0;
            return 0;
        }
        return -1;
    case K64__SZ_BLANK:
        if (c != ' ')
            return -1;
        k->size_state = K64__SZ_HEIGHT;
        return 0;
    case K64__SZ_HEIGHT:
        if (digit && !(k->size_digits == 0 && c == '0') && k->size_digits < 5) {
            k->size_h = k->size_h * 10 + (c - '0');
            ++k->size_digits;
            return 0;
        }
        if (c == '\r' && k->size_digits > 0 && k64__size_plausible(k->size_w, k->size_h))
            return 1;
        return -1;
    default:
        return -1;
    }
}

static inline void k64__size_restart(k64_t *k)
{
    k->size_state = K64__SZ_WIDTH;
    k->size_digits = 0;
    k->size_w = 0;
    k->size_h = 0;
}

static inline void k64__size_key(k64_t *k, uint8_t c)
{
    if (k->key_count < sizeof k->keys)
        k->keys[k->key_count++] = c;
}

static inline void k64__size_give_up(k64_t *k)
{
    unsigned i;
    for (i = 0; i < k->held_len; ++i)
        k64__size_key(k, k->held[i]);
    k->held_len = 0;
    k->size_state = K64__SZ_OFF;
}

/* Runs the held bytes and c through a fresh matcher. A byte that cannot
 * start an answer is a key; the bytes after it are tried again, so a key
 * typed just before the answer does not hide the answer. */
static inline int k64__size_scan(k64_t *k, uint8_t c)
{
    uint8_t seq[sizeof k->held + 1];
    unsigned n = k->held_len, start = 0, i;
    for (i = 0; i < n; ++i)
        seq[i] = k->held[i];
    seq[n++] = c;
    k64__size_restart(k);
    i = 0;
    while (i < n) {
        int r = k64__size_step(k, seq[i]);
        if (r < 0) {
            k64__size_key(k, seq[start++]);
            k64__size_restart(k);
            i = start;
            continue;
        }
        ++i;
        if (r > 0) {
            k->width = k->size_w;
            k->height = k->size_h;
            k->cell_w = k->size_w / 80;
            k->cell_h = k->size_h / 24;
            k->held_len = 0;
            k->size_state = K64__SZ_OFF;
            for (; i < n; ++i)
                k64__size_key(k, seq[i]);
            return K64_SIZE_ANSWER;
        }
    }
    k->held_len = 0;
    for (i = start; i < n; ++i)
        k->held[k->held_len++] = seq[i];
    return K64_SIZE_PENDING;
}

static inline int k64__size_expired(const k64_t *k, uint32_t now)
{
    return (uint32_t)(now - k->size_start) >= k->size_timeout;
}

/* Sends the size query (DLE ? CR) and starts waiting for the answer, for
 * timeout_ms of the board's millisecond clock from now_ms (any free-running
 * counter that wraps at 2^32). The terminal answers "W, H" and CR only
 * while connected and not pasting. */
static inline int k64_size_request(k64_t *k, uint32_t now_ms, uint32_t timeout_ms)
{
    int r = k64_command(k, "?", 0, 0);
    if (r != K64_OK)
        return r;
    k->held_len = 0;
    k->key_count = 0;
    k->size_start = now_ms;
    k->size_timeout = timeout_ms;
    k64__size_restart(k);
    return K64_OK;
}

/* Feeds one received byte. Afterwards k->keys[0 .. k->key_count) holds the
 * bytes that are typed keys, not the answer: with no query waiting that is
 * the byte itself; while one waits, bytes that may still be the answer are
 * held back and handed out as keys once they cannot be. An answer sets
 * width, height and the cell size. The answer cannot be told apart from
 * the same characters typed on the keyboard: a person typing "800, 528"
 * and Enter during the wait is taken for the terminal. */
static inline int k64_size_feed(k64_t *k, uint8_t byte, uint32_t now_ms)
{
    k->key_count = 0;
    if (k->size_state == K64__SZ_OFF) {
        k64__size_key(k, byte);
        return K64_SIZE_IDLE;
    }
    if (k64__size_expired(k, now_ms)) {
        k64__size_give_up(k);
        k64__size_key(k, byte);
        return K64_SIZE_TIMEOUT;
    }
    return k64__size_scan(k, byte);
}

/* Call while no byte arrives: gives the query up once its time is over;
 * the held bytes are then handed out as keys. */
static inline int k64_size_poll(k64_t *k, uint32_t now_ms)
{
    k->key_count = 0;
    if (k->size_state == K64__SZ_OFF)
        return K64_SIZE_IDLE;
    if (!k64__size_expired(k, now_ms))
        return K64_SIZE_PENDING;
    k64__size_give_up(k);
    return K64_SIZE_TIMEOUT;
}

/* ------------------------------------------------------------ strip chart */

typedef struct k64_chart {
    int32_t x1, y1, x2, y2; /* the area, both corners included, x1 < x2, y1 < y2 */
    int32_t low, high;      /* value range, low < high: low at the bottom */
    int32_t step;           /* pixels the chart moves left per value */
    uint32_t colour;        /* its ink, 0xRRGGBB */
    int32_t last_y;
    uint8_t has_last;
} k64_chart_t;

static inline int k64_chart_init(k64_chart_t *c, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t low,
                                 int32_t high, int32_t step, uint32_t colour)
{
    if (x2 <= x1 || y2 <= y1 || x2 - x1 > 0x7FFF || y2 - y1 > 0x7FFF || high <= low || step < 1 ||
        step > x2 - x1)
        return K64_ERR_ARGUMENT;
    c->x1 = x1;
    c->y1 = y1;
    c->x2 = x2;
    c->y2 = y2;
    c->low = low;
    c->high = high;
    c->step = step;
    c->colour = k64_drawable(colour);
    c->last_y = 0;
    c->has_last = 0;
    return K64_OK;
}

/* The pixel row of a value: clamped to the range, low on the bottom row,
 * high on the top row, rounded down; 32-bit arithmetic only. */
static inline int32_t k64_chart_y(const k64_chart_t *c, int32_t value)
{
    uint32_t range = (uint32_t)c->high - (uint32_t)c->low;
    uint32_t offset;
    uint32_t rows = (uint32_t)(c->y2 - c->y1);
    if (value <= c->low)
        return c->y2;
    if (value >= c->high)
        return c->y1;
    offset = (uint32_t)value - (uint32_t)c->low;
    /* Keep offset * rows within 32 bits. */
    while (range > 0xFFFFu) {
        range >>= 1;
        offset >>= 1;
    }
    return c->y2 - (int32_t)(offset * rows / range);
}

/* Scrolls the area left by one step and draws the new segment at its right
 * edge, from the previous value to this one. */
static inline int k64_chart_push(k64_t *k, k64_chart_t *c, int32_t value)
{
    int32_t y = k64_chart_y(c, value);
    int r = k64_scroll(k, c->x1, c->y1, c->x2, c->y2, -c->step, 0);
    if (r == K64_OK && !(k->ink_known && k->ink == c->colour && k->pen == 1))
        r = k64_ink_exact(k, c->colour, 1);
    if (r == K64_OK)
        r = c->has_last ? k64_line(k, c->x2 - c->step, c->last_y, c->x2, y) : k64_plot(k, c->x2, y);
    if (r == K64_OK) {
        c->last_y = y;
        c->has_last = 1;
    }
    return r;
}

#ifdef __cplusplus
}
#endif

#endif
