#include "interp/gfxlayer.h"

QImage GfxCanvas;
bool GfxLayerVisible = false;
