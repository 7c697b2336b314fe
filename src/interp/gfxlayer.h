#pragma once
// The graphics layer over the text layer. Its pixels hold colour values; every
// pixel of exactly 0x000000 is transparent. The image is kept premultiplied
// ARGB with black stored as fully transparent, so it composes directly over
// the text layer.
#include <QImage>
#include <cstdint>

extern QImage GfxCanvas;
// Image2 is shown: hidden after a whole-layer clear, shown by the next command.
extern bool GfxLayerVisible;

// Sizes the layer (all transparent); ink, pen width and pen position stay.
void SetupGfxLayer(int width, int height);
// The colour value of a pixel (0 = transparent); 0 outside the layer.
uint32_t GfxPixel(int x, int y);
// Changes whenever the layer's pixels or visibility may have changed.
uint64_t GfxGeneration();

void GfxClearRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void GfxLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void GfxPlot(int32_t x, int32_t y);
void GfxArc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t bearing1, int32_t bearing2);
void GfxFill(int32_t x, int32_t y);
void GfxMoveTo(int32_t x, int32_t y);
void GfxDrawTo(int32_t x, int32_t y);
void GfxInk(int32_t red, int32_t green, int32_t blue, int32_t width);
void GfxScroll(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy);
// The whole-layer clear: clears every pixel and hides the layer.
void GfxClearLayer();
// The layer's start state: red ink one pixel wide, the pen at (0, 0), every
// pixel clear and the layer hidden.
void ResetGfxLayer();
// Shows the layer after a completed command; the new generation makes the
// window compose the new pixels over the text layer.
void GfxShowLayer();

// Drawing state kept between commands.
extern uint32_t GfxInkColour;  // colour value of lines, arcs, points and fills
extern int32_t GfxPenWidth;    // as set by GfxInk; widths below 2 draw one pixel wide
extern int32_t GfxPenX;        // pen position, moved by lines
extern int32_t GfxPenY;
extern uint32_t GfxFillColour; // 0x000000 except during a flood fill
