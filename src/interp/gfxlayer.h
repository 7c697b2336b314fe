#pragma once
// The graphics layer over the text layer. Its pixels hold colour values; every
// pixel of exactly 0x000000 is transparent. The image is kept premultiplied
// ARGB with black stored as fully transparent, so it composes directly over
// the text layer.
#include "colour/colourvalue.h"

#include <QImage>
#include <cstdint>
#include <vector>

// Drawing state kept between commands; the member initialisers are the start
// state (red ink one pixel wide, the pen at (0, 0)).
struct TGfxPen {
    uint32_t GfxInkColour = clRed;  // colour value of lines, arcs, points and fills
    int32_t GfxPenWidth = 1;        // as set by GfxInk; widths below 2 draw one pixel wide
    int32_t GfxPenX = 0;            // pen position, moved by lines
    int32_t GfxPenY = 0;
    uint32_t GfxFillColour = clBlack; // 0x000000 except during a flood fill
};

// A pixel a flood fill still has to look at.
struct TGfxSeed {
    int x;
    int y;
};

// One terminal's graphics layer: the pen and the pixels.
struct TGfxLayer : TGfxPen {
    QImage GfxCanvas;
    // Shown: hidden after a whole-layer clear, shown by the next command.
    bool GfxLayerVisible = false;
    // Changes whenever the layer's pixels or visibility may have changed.
    uint64_t Generation = 1;
    // Bit y % 64 of word y / 64 set: pixel row y may hold drawn pixels; every
    // other row is all transparent, so clearing the layer and showing it
    // over the text need touch only the marked rows. Set by everything that
    // paints or moves pixels, cleared where a whole row is cleared.
    std::vector<uint64_t> DrawnRows;
    // Scratch of the flood fill and the scroll, kept so that they allocate
    // once rather than at every command.
    std::vector<TGfxSeed> FillStack;
    std::vector<uint32_t> ScrollLine;
};

// Sizes the layer (all transparent); ink, pen width and pen position stay.
void SetupGfxLayer(TGfxLayer& L, int width, int height);
// The colour value of a pixel (0 = transparent); 0 outside the layer.
uint32_t GfxPixel(TGfxLayer& L, int x, int y);
inline uint64_t GfxGeneration(const TGfxLayer& L)
{
    return L.Generation;
}
// The first pixel row at or after y that may hold drawn pixels (drawn true)
// or that is all transparent (drawn false); the layer's height if none is.
int GfxNextRow(const TGfxLayer& L, int y, bool drawn);
// Bit r - 1 set: cell row r (pixel rows (r - 1) * cellHeight onwards) may
// hold drawn pixels. A window that moves its picture when the text scrolls
// repaints these rows, as the graphics layer does not move with the text.
uint32_t GfxDrawnCellRows(const TGfxLayer& L, int cellHeight);

void GfxClearRect(TGfxLayer& L, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void GfxLine(TGfxLayer& L, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void GfxPlot(TGfxLayer& L, int32_t x, int32_t y);
void GfxArc(TGfxLayer& L, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t bearing1, int32_t bearing2);
void GfxFill(TGfxLayer& L, int32_t x, int32_t y);
void GfxMoveTo(TGfxLayer& L, int32_t x, int32_t y);
void GfxDrawTo(TGfxLayer& L, int32_t x, int32_t y);
void GfxInk(TGfxLayer& L, int32_t red, int32_t green, int32_t blue, int32_t width);
void GfxScroll(TGfxLayer& L, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy);
// The whole-layer clear: clears every pixel and hides the layer.
void GfxClearLayer(TGfxLayer& L);
// The layer's start state: red ink one pixel wide, the pen at (0, 0), every
// pixel clear and the layer hidden.
void ResetGfxLayer(TGfxLayer& L);
// Shows the layer after a completed command; the new generation makes the
// window compose the new pixels over the text layer.
void GfxShowLayer(TGfxLayer& L);
