// The only bridge between the core's pictures and Qt's: a picture drawn by the core into
// a 24-bit screen buffer becomes a QImage the window can paint.
#pragma once

#include <QColor>
#include <QImage>

#include "imaging/image.h"

namespace pictavo::app {

// Draws `image` scaled to width x height over a background of `background` (seen through
// transparent pixels). A null QImage when the picture cannot be drawn.
QImage RenderForScreen(Image& image, int width, int height, QColor background);

}  // namespace pictavo::app
