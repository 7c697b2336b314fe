/* Writes one of every call of the device library to standard output, then
 * the text END at row 24, column 1. Through kestrix64-render --text the
 * screen must show END alone: a command or sequence the terminal rejected
 * would appear as text. */
#include "kestrix64.h"

#include <stdio.h>

/* The writer k64_init is given: each buffer the library hands over goes to stdout as it is, and
   user is ignored because it is passed as NULL. */
static void write_stdout(void *user, const char *bytes, unsigned length)
{
    (void)user;
    fwrite(bytes, 1, length, stdout);
}

int main(void)
{
    static const int32_t points[] = {0, 0, 10, 10, 20, 0};
    static const int32_t params[] = {5, 6};
    k64_t k;
    k64_chart_t chart;
    /* Results are ORed into r and judged once, after the last call, so a refused call does not
       stop the later ones from running and writing. */
    int r = 0;
    k64_init(&k, write_stdout, NULL);
    r |= k64_command(&k, "PLOT", params, 2);
    r |= k64_clear(&k, 0, 0, 9, 9);
    r |= k64_clear_all(&k);
    r |= k64_ink(&k, 0, 1);
    r |= k64_ink_erase(&k, 1);
    r |= k64_ink(&k, K64_RGB(1, 2, 3), 2);
    r |= k64_line(&k, 0, 0, 5, 5);
    /* The negative coordinates here and the negative scroll offset below put signed numbers into
       the commands too. */
    r |= k64_moveto(&k, -1, -1);
    r |= k64_drawto(&k, 2, 2);
    r |= k64_plot(&k, 3, 3);
    r |= k64_fill(&k, 400, 400);
    r |= k64_scroll(&k, 0, 0, 99, 99, -1, 2);
    r |= k64_arc(&k, 0, 0, 9, 9, 0, 90);
    r |= k64_circle(&k, 50, 50, 30);
    r |= k64_ellipse(&k, 50, 50, 30, 20);
    r |= k64_polyline(&k, points, 3);
    r |= k64_fill_rect(&k, 100, 100, 120, 130);
    /* Two pushes reach both chart paths: the first value is plotted as a point, and the second is
       joined to it by a line. */
    r |= k64_chart_init(&chart, 200, 200, 300, 260, -10, 10, 3, 0x00FF00u);
    r |= k64_chart_push(&k, &chart, 4);
    r |= k64_chart_push(&k, &chart, -7);
    r |= k64_size_request(&k, 0, 100);
    r |= k64_cursor_visible(&k, 0);
    r |= k64_cursor_visible(&k, 1);
    r |= k64_attributes(&k, K64_STYLE_BOLD | K64_STYLE_DIM | K64_STYLE_UNDERLINE | K64_STYLE_REVERSE,
                        K64_COLOUR_RED, K64_COLOUR_DEFAULT);
    r |= k64_colour(&k, K64_COLOUR_DEFAULT, K64_COLOUR_BLUE);
    r |= k64_reset_attributes(&k);
    r |= k64_scroll_region(&k, 2, 23);
    r |= k64_scroll_region_reset(&k);
    r |= k64_cursor(&k, 5, 5);
    r |= k64_save_cursor(&k);
    r |= k64_home(&k);
    r |= k64_restore_cursor(&k);
    r |= k64_erase_line_end(&k);
    r |= k64_erase_line(&k);
    r |= k64_erase_below(&k);
    r |= k64_erase_screen(&k);
    /* This is written after the screen is erased, so END is the only text the screen keeps. */
    r |= k64_text_at(&k, 24, 1, "END");
    if (r != K64_OK) {
        fprintf(stderr, "every_call: a call was refused\n");
        return 1;
    }
    /* stdout is buffered, so a failed flush also sets the exit status to 1. */
    return fflush(stdout) == 0 ? 0 : 1;
}
