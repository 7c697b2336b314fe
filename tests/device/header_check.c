/* Calls every function of the device library, so that each one is compiled
 * (and warned about) for the compiler and language under test. Built with
 * -c only: for a bare-metal target nothing may be left undefined. */
#include "kestrix64.h"

/* The byte total from count_bytes is added into the return value, so the writer's work is used. */
static unsigned written;

/* This writer only adds up lengths, so no output device is needed. */
static void count_bytes(void *user, const char *bytes, unsigned length)
{
    (void)user;
    (void)bytes;
    written += length;
}

/* Declaring the prototype before the definition keeps an external function with no earlier
   declaration from raising a warning. */
int k64_header_check(uint8_t received, uint32_t now);

/* received and now come from the caller, so the size-query and chart calls get values that are not
   fixed at compile time. */
int k64_header_check(uint8_t received, uint32_t now)
{
    k64_t k;
    k64_chart_t chart;
    static const int32_t points[] = {0, 0, 10, 10, 20, 0};
    static const int32_t params[] = {1, 2};
    int r = 0;
    k64_init(&k, count_bytes, 0);
    r |= k64_set_cell_size(&k, 8, 16);
    /* The pixel-conversion results are summed into r only so that each call is made and its value
       is used. */
    r |= k64_cell_x(&k, 3) + k64_cell_y(&k, 4) + k64_layer_width(&k) + k64_layer_height(&k);
    r |= k64_command(&k, "P", params, 2);
    r |= k64_clear(&k, 0, 0, 9, 9);
    r |= k64_clear_all(&k);
    r |= k64_ink(&k, K64_RGB(1, 2, 3), 1);
    r |= k64_ink_erase(&k, 1);
    r |= k64_line(&k, 0, 0, 5, 5);
    r |= k64_moveto(&k, 1, 1);
    r |= k64_drawto(&k, 2, 2);
    r |= k64_plot(&k, 3, 3);
    r |= k64_fill(&k, 4, 4);
    r |= k64_scroll(&k, 0, 0, 9, 9, -1, 0);
    r |= k64_arc(&k, 0, 0, 9, 9, 0, 90);
    r |= k64_circle(&k, 5, 5, 3);
    r |= k64_ellipse(&k, 5, 5, 3, 2);
    r |= k64_polyline(&k, points, 3);
    r |= k64_fill_rect(&k, 0, 0, 9, 9);
    r |= k64_text(&k, "x");
    r |= k64_text_at(&k, 1, 1, "x");
    r |= k64_cursor(&k, 1, 1);
    r |= k64_home(&k);
    r |= k64_erase_screen(&k);
    r |= k64_erase_below(&k);
    r |= k64_erase_line(&k);
    r |= k64_erase_line_end(&k);
    r |= k64_attributes(&k, K64_STYLE_BOLD, K64_COLOUR_RED, K64_COLOUR_DEFAULT);
    r |= k64_colour(&k, K64_COLOUR_GREEN, K64_COLOUR_BLACK);
    r |= k64_reset_attributes(&k);
    r |= k64_scroll_region(&k, 2, 23);
    r |= k64_scroll_region_reset(&k);
    r |= k64_save_cursor(&k);
    r |= k64_restore_cursor(&k);
    r |= k64_cursor_visible(&k, 1);
    r |= k64_size_request(&k, now, 500);
    r |= k64_size_feed(&k, received, now);
    r |= k64_size_poll(&k, now);
    r |= k64_chart_init(&chart, 0, 0, 99, 49, -100, 100, 2, 0x00FF00u);
    r |= k64_chart_push(&k, &chart, received);
    /* The returned sum means nothing by itself: it adds the results, the byte count and
       k64_drawable(0) together so that none of them is thrown away. */
    return r + (int)written + (int)k64_drawable(0);
}
