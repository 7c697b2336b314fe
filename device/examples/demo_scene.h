/*
 * demo_scene.h - the picture every example draws with device/kestrix64.h:
 * coloured text, an outline, a circle, an ellipse, a filled rectangle, a
 * filled triangle, a dotted curve, an arc and a strip chart. It keeps within
 * 640 x 384 pixels, the layer of the smallest font, so it fits every font.
 */
#ifndef KESTRIX64_DEMO_SCENE_H
#define KESTRIX64_DEMO_SCENE_H

#include "kestrix64.h"

/* One period of a wave in 32 steps, in hundredths (no floating point). */
static const int8_t k64_demo_wave[32] = {0,   20,  38,  56,  71,  83,  92,  98,  100, 98,  92,
                                         83,  71,  56,  38,  20,  0,   -20, -38, -56, -71, -83,
                                         -92, -98, -100, -98, -92, -83, -71, -56, -38, -20};

/* Starts a clean screen: text, colours, scroll region and graphics. */
static inline int k64_demo_clean(k64_t *k)
{
    int r = k64_scroll_region_reset(k);
    if (r == K64_OK)
        r = k64_reset_attributes(k);
    if (r == K64_OK)
        r = k64_erase_screen(k);
    if (r == K64_OK)
        r = k64_home(k);
    if (r == K64_OK)
        r = k64_clear_all(k);
    return r;
}

static inline int k64_demo_text(k64_t *k)
{
    int r = k64_attributes(k, K64_STYLE_BOLD, K64_COLOUR_YELLOW, K64_COLOUR_BLUE);
    if (r == K64_OK)
        r = k64_text_at(k, 1, 2, " Kestrix64 device library ");
    if (r == K64_OK)
        r = k64_attributes(k, 0, K64_COLOUR_CYAN, K64_COLOUR_DEFAULT);
    if (r == K64_OK)
        r = k64_text_at(k, 2, 2, "shapes, fills and a strip chart");
    if (r == K64_OK)
        r = k64_attributes(k, K64_STYLE_UNDERLINE, K64_COLOUR_GREEN, K64_COLOUR_DEFAULT);
    if (r == K64_OK)
        r = k64_text_at(k, 16, 2, "chart");
    if (r == K64_OK)
        r = k64_reset_attributes(k);
    return r;
}

static inline int k64_demo_shapes(k64_t *k)
{
    static const int32_t frame[] = {10, 60, 630, 60, 630, 250, 10, 250, 10, 60};
    static const int32_t triangle[] = {420, 230, 480, 90, 540, 230, 420, 230};
    int32_t x;
    int r = k64_ink(k, K64_RGB(0, 255, 0), 1);
    if (r == K64_OK)
        r = k64_polyline(k, frame, 5);
    if (r == K64_OK)
        r = k64_ink(k, K64_RGB(255, 0, 0), 3);
    if (r == K64_OK)
        r = k64_circle(k, 90, 150, 60);
    if (r == K64_OK)
        r = k64_ink(k, K64_RGB(255, 255, 0), 2);
    if (r == K64_OK)
        r = k64_ellipse(k, 250, 150, 80, 40);
    if (r == K64_OK)
        r = k64_ink(k, K64_RGB(0, 128, 255), 1);
    if (r == K64_OK)
        r = k64_fill_rect(k, 350, 90, 400, 230);
    if (r == K64_OK)
        r = k64_ink(k, K64_RGB(255, 0, 255), 1);
    if (r == K64_OK)
        r = k64_polyline(k, triangle, 4);
    if (r == K64_OK)
        r = k64_fill(k, 480, 200);
    if (r == K64_OK)
        r = k64_ink(k, K64_RGB(255, 255, 255), 1);
    for (x = 0; x < 64 && r == K64_OK; ++x)
        r = k64_plot(k, 560 + x, 150 - k64_demo_wave[x % 32] * 60 / 100);
    if (r == K64_OK)
        r = k64_ink(k, K64_RGB(255, 128, 0), 4);
    if (r == K64_OK)
        r = k64_arc(k, 20, 70, 160, 230, 200, 340);
    /* A request for black draws the nearest drawable colour. */
    if (r == K64_OK)
        r = k64_ink(k, 0x000000, 2);
    if (r == K64_OK)
        r = k64_line(k, 20, 240, 620, 240);
    return r;
}

/* The chart area as the examples use it. */
static inline int k64_demo_chart_init(k64_chart_t *c)
{
    return k64_chart_init(c, 20, 270, 620, 370, -100, 100, 6, K64_RGB(0, 255, 255));
}

/* One value of the demo's wave, for the n-th push of the chart. */
static inline int32_t k64_demo_chart_value(unsigned n)
{
    return k64_demo_wave[(n * 3u) % 32u] * (int32_t)(40 + (int32_t)(n % 7u) * 10) / 100;
}

/* The whole picture; the chart gets `pushes` values at once. */
static inline int k64_demo_scene(k64_t *k, unsigned pushes)
{
    k64_chart_t chart;
    unsigned n;
    int r = k64_demo_clean(k);
    if (r == K64_OK)
        r = k64_demo_text(k);
    if (r == K64_OK)
        r = k64_demo_shapes(k);
    if (r == K64_OK)
        r = k64_demo_chart_init(&chart);
    for (n = 0; n < pushes && r == K64_OK; ++n)
        r = k64_chart_push(k, &chart, k64_demo_chart_value(n));
    if (r == K64_OK)
        r = k64_cursor(k, 18, 1);
    return r;
}

#endif
