#pragma once
// The screen as the window's screen panel shows it: the text layer, with the
// graphics layer over it while that is shown. The window paints it and the
// renderer writes it, so both show the same pixels.
#include <QImage>

class QPainter;
struct TTerminalCore;

// Paints the layers with their top-left corner at (0, 0) of the painter:
// the text layer when textShown, then the graphics layer when gfxShown.
void PaintScreenLayers(const TTerminalCore& t, QPainter& painter, bool textShown, bool gfxShown);

// The layers as one picture, 80 x 24 cells: the text layer with the graphics
// layer over it while GfxLayerVisible. No cursor block, no frame.
QImage ScreenImage(const TTerminalCore& t);
