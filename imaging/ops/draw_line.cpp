// Straight lines: one pixel per step along the longer axis; the shorter axis advances when
// an accumulator, started at half the longer distance, reaches the longer distance.
#include "imaging/ops/draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pictavo {

void ImageDrawLine(Image& image, int x0, int x1, int y0, int y1, Rgb colour) {
  if (!image.IsValid()) return;
  const int index = image.bitsPerPixel() == 24 ? 0 : image.NearestIndex(colour);
  if (y0 == y1 && image.bitsPerPixel() == 8) {
    // A row of an 8-bit picture (the mask is made of these): the same pixels in one fill.
    if (y0 < 0 || y0 >= image.height()) return;
    const int first = std::max(std::min(x0, x1), 0);
    const int last = std::min(std::max(x0, x1), image.width() - 1);
    if (first <= last) {
      std::memset(image.Row(y0) + first, index, static_cast<size_t>(last - first + 1));
    }
    return;
  }
  const int64_t dx = std::llabs(int64_t{x1} - x0);
  const int64_t dy = std::llabs(int64_t{y1} - y0);
  const int stepX = x1 >= x0 ? 1 : -1;
  const int stepY = y1 >= y0 ? 1 : -1;
  const bool alongX = dx >= dy;
  const int64_t longer = alongX ? dx : dy;
  const int64_t shorter = alongX ? dy : dx;
  int64_t x = x0;
  int64_t y = y0;
  int64_t accumulator = longer / 2;
  for (int64_t i = 0; i <= longer; ++i) {
    if (x >= 0 && x < image.width() && y >= 0 && y < image.height()) {
      if (image.bitsPerPixel() == 24) {
        image.SetPixelColour(static_cast<int>(x), static_cast<int>(y), colour);
      } else {
        image.SetPixelIndex(static_cast<int>(x), static_cast<int>(y), index);
      }
    }
    accumulator += shorter;
    if (accumulator >= longer) {
      accumulator -= longer;
      if (alongX) {
        y += stepY;
      } else {
        x += stepX;
      }
    }
    if (alongX) {
      x += stepX;
    } else {
      y += stepY;
    }
  }
}

}  // namespace pictavo
