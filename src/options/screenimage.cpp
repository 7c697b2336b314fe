#include "options/screenimage.h"

#include "interp/terminal.h"

#include <QPainter>

void PaintScreenLayers(const TTerminalCore& t, QPainter& painter, bool textShown, bool gfxShown)
{
    if (textShown)
        t.screen.TextCanvas.Paint(painter);
    // Black is stored fully transparent, every other colour fully opaque, so
    // drawing the layer over the text lets exactly its black pixels through.
    if (gfxShown && !t.gfx.GfxCanvas.isNull())
        painter.drawImage(QPoint(0, 0), t.gfx.GfxCanvas);
}

QImage ScreenImage(const TTerminalCore& t)
{
    QImage image(int(t.screen.PixelWidth()), int(t.screen.PixelHeight()), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintScreenLayers(t, painter, true, t.gfx.GfxLayerVisible);
    return image;
}
