#include "app/screen_image.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "imaging/draw.h"

namespace pictavo::app {

QImage RenderForScreen(Image& image, int width, int height, QColor background) {
  if (!image.IsValid() || width <= 0 || height <= 0) return {};
  ScreenBuffer screen;
  try {
    screen.width = width;
    screen.height = height;
    screen.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (size_t i = 0; i < screen.rgb.size(); i += 3) {
    screen.rgb[i] = static_cast<uint8_t>(background.red());
    screen.rgb[i + 1] = static_cast<uint8_t>(background.green());
    screen.rgb[i + 2] = static_cast<uint8_t>(background.blue());
  }
  if (!ImageDrawToScreen(image, screen, 0, 0, width, height)) return {};

  QImage out(width, height, QImage::Format_RGB888);
  if (out.isNull()) return {};
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.scanLine(y), screen.rgb.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
  }
  return out;
}

}  // namespace pictavo::app
