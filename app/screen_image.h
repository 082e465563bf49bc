// The only bridge between the core's pictures and Qt's: a picture drawn by the core into
// a 24-bit screen buffer becomes a QImage the window can paint.
#pragma once

#include <QImage>

#include "imaging/image.h"

namespace pictavo::app {

// Draws `image` at its own size from the top-left corner of a white width x height area,
// every pixel opaque: the database holds the picture's pixels as they are (a picture with a
// side of exactly 480 is not fitted, and its tiles keep its left or top 480), and the
// handheld draws an agenda background without transparency, so the colours under
// transparent pixels are what it shows. A null QImage when the picture cannot be drawn.
QImage RenderForScreen(Image& image, int width, int height);

}  // namespace pictavo::app
