/*
 * Lets the core draw a picture into a white RGB buffer and copies that into a QImage, giving a
 * null one on bad sizes, an invalid picture, lack of memory or a failed draw.
 */
#include "app/screen_image.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "imaging/ops/draw.h"

namespace pictavo::app {

QImage RenderForScreen(Image& image, int width, int height) {
  if (!image.IsValid() || width <= 0 || height <= 0) return {};
  ScreenBuffer screen;
  try {
    screen.width = width;
    screen.height = height;
    screen.rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 255);
  } catch (const std::bad_alloc&) {
    return {};
  }
  // Drawn with its transparency switched off for the moment, and switched back after.
  const int transparentIndex = image.transparentIndex;
  const bool paletteOpacity = image.paletteOpacity;
  image.transparentIndex = kNoTransparentIndex;
  image.paletteOpacity = false;
  const bool drawn = ImageDrawToScreen(image, screen, 0, 0, -1, -1);
  // Restored before the result is tested, so a failed draw also leaves the caller's transparency
  // settings as they were.
  image.transparentIndex = transparentIndex;
  image.paletteOpacity = paletteOpacity;
  if (!drawn) return {};

  QImage out(width, height, QImage::Format_RGB888);
  if (out.isNull()) return {};
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    // Copied row by row because QImage pads its rows to 4 bytes: at width 5, 15 bytes of pixels
    // take 16.
    std::memcpy(out.scanLine(y), screen.rgb.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
  }
  return out;
}

}  // namespace pictavo::app
