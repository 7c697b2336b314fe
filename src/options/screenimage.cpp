#include "options/screenimage.h"

#include "interp/terminal.h"

#include <QPainter>

namespace {
// Transparent rows between two drawn ones are blended along (which leaves
// the text as it is) when the gap is this short: one copy costs more than a
// few rows of blending.
constexpr int BlendGapRows = 8;

// Draws the graphics layer only over the rows that may hold drawn pixels:
// every other row is transparent and would leave the text unchanged.
void PaintDrawnRows(const TGfxLayer& gfx, QPainter& painter)
{
    const int height = gfx.GfxCanvas.height();
    for (int top = GfxNextRow(gfx, 0, true); top < height;) {
        int bottom = GfxNextRow(gfx, top, false);
        for (int next = GfxNextRow(gfx, bottom, true); next < height && next - bottom < BlendGapRows;
             next = GfxNextRow(gfx, bottom, true))
            bottom = GfxNextRow(gfx, next, false);
        painter.drawImage(QPoint(0, top), gfx.GfxCanvas, QRect(0, top, gfx.GfxCanvas.width(), bottom - top));
        top = GfxNextRow(gfx, bottom, true);
    }
}
}

void PaintScreenLayers(const TTerminalCore& t, QPainter& painter, bool textShown, bool gfxShown)
{
    if (textShown)
        t.screen.TextCanvas.Paint(painter);
    // Black is stored fully transparent, every other colour fully opaque, so
    // drawing the layer over the text lets exactly its black pixels through.
    if (gfxShown && !t.gfx.GfxCanvas.isNull())
        PaintDrawnRows(t.gfx, painter);
}

QImage ScreenImage(const TTerminalCore& t)
{
    QImage image(int(t.screen.PixelWidth()), int(t.screen.PixelHeight()), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintScreenLayers(t, painter, true, t.gfx.GfxLayerVisible);
    return image;
}
