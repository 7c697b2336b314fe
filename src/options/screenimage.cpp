#include "options/screenimage.h"

#include "interp/gfxlayer.h"
#include "screen/screen.h"

#include <QPainter>

void PaintScreenLayers(QPainter& painter, bool textShown, bool gfxShown)
{
    if (textShown)
        TextCanvas.Paint(painter);
    // Black is stored fully transparent, every other colour fully opaque, so
    // drawing the layer over the text lets exactly its black pixels through.
    if (gfxShown && !GfxCanvas.isNull())
        painter.drawImage(QPoint(0, 0), GfxCanvas);
}

QImage ScreenImage()
{
    QImage image(int(ScreenPixelWidth()), int(ScreenPixelHeight()), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintScreenLayers(painter, true, GfxLayerVisible);
    return image;
}
