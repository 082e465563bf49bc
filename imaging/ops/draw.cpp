// Drawing a picture into a 24-bit screen buffer. Scaling picks pixels with single-precision
// quotients (columns by floor, rows from the top by ceil) so that the preview shows exactly
// the pixels the window always showed; transparency blends over what is already there.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "imaging/ops/draw.h"

namespace pictavo {
// Works in three passes: the visible rectangle, then one table of source columns shared by all
// rows, then the pixels row by row. True means the request was handled, even if nothing was
// visible.
bool ImageDrawToScreen(Image& image, ScreenBuffer& screen, int x, int y, int width, int height,
                       std::optional<ClipRect> clip) {
  if (!image.IsValid() || width == 0 || height == 0) return false;
  // The first two tests must precede the product, as a negative side cast to size_t would become
  // huge. A buffer larger than needed is accepted.
  if (screen.width < 0 || screen.height < 0 ||
      screen.rgb.size() <
          3 * static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height)) {
    return false;
  }
  if (width < 0) width = image.width();
  if (height < 0) height = image.height();

  // The destination pixels to compute: the picture's rectangle within the screen and the
  // clip box, all in 64 bits so that far-off positions cannot overflow.
  int64_t left = std::max<int64_t>(x, 0);
  int64_t top = std::max<int64_t>(y, 0);
  int64_t right = std::min<int64_t>(int64_t{x} + width, screen.width);
  int64_t bottom = std::min<int64_t>(int64_t{y} + height, screen.height);
  if (clip) {
    left = std::max<int64_t>(left, clip->left);
    top = std::max<int64_t>(top, clip->top);
    right = std::min<int64_t>(right, clip->right);
    bottom = std::min<int64_t>(bottom, clip->bottom);
  }
  // A picture wholly off screen or outside the clip box counts as success, and the screen stays as
  // it was.
  if (left >= right || top >= bottom) return true;

  const bool palettePicture = image.bitsPerPixel() != 24;
  const bool blend = palettePicture && (image.transparentIndex >= 0 || image.paletteOpacity);
  const bool scaled = width != image.width() || height != image.height();
  const float qx = static_cast<float>(image.width()) / static_cast<float>(width);
  const float qy = static_cast<float>(image.height()) / static_cast<float>(height);
  const int lastColumn = image.width() - 1;
  const int lastRow = image.height() - 1;

  // Allocated before the first pixel is written, so running out of memory leaves the screen
  // untouched.
  std::vector<int> columns;
  try {
    columns.resize(static_cast<size_t>(right - left));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int64_t dx = left; dx < right; ++dx) {
    // Counted from the picture's own left edge, not the clipped one, so clipping never changes
    // which source pixel lands where: with x = -10, screen column 0 shows s = 10.
    const auto s = static_cast<int>(dx - x);
    int column = s;
    if (scaled) column = static_cast<int>(std::floor(static_cast<float>(s) * qx));
    columns[static_cast<size_t>(dx - left)] = std::clamp(column, 0, lastColumn);
  }

  const auto palette = image.palette();
  for (int64_t dy = top; dy < bottom; ++dy) {
    const auto t = static_cast<int>(dy - y);
    int rowFromTop = t;
    if (scaled) {
      // Takes the last source row that the result row reaches. Shrinking 5 rows to 2 gives qy =
      // 2.5 and picks rows 2 and 4, where floor, as used for columns, would pick 0 and 2.
      rowFromTop = static_cast<int>(std::ceil(static_cast<float>(t + 1) * qy)) - 1;
    }
    rowFromTop = std::clamp(rowFromTop, 0, lastRow);
    const int row = lastRow - rowFromTop;  // storage counts from the bottom
    uint8_t* out =
        screen.rgb.data() + 3 * (static_cast<size_t>(dy) * static_cast<size_t>(screen.width) +
                                 static_cast<size_t>(left));
    for (size_t i = 0; i < columns.size(); ++i, out += 3) {
      const int column = columns[i];
      if (!palettePicture) {
        const uint8_t* p = image.Row(row) + 3 * static_cast<size_t>(column);
        // Stored pixels run blue, green, red; the screen wants red first.
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        continue;
      }
      const int index = image.GetPixelIndex(column, row);
      const PaletteEntry& e = palette[static_cast<size_t>(index)];
      if (!blend) {
        out[0] = e.red;
        out[1] = e.green;
        out[2] = e.blue;
        continue;
      }
      // Tested before the opacity, so the transparent index stays invisible whatever its entry's
      // reserved byte says.
      if (index == image.transparentIndex) continue;
      const int a = image.paletteOpacity ? e.reserved : 255;
      // Maps opacity 0 to 0, 128 to 128 and 255 to 255.
      const int c = 255 * (a + 1) / 256;
      // Both ends bypass the blend because it divides by 256 while its weights sum to 255: at c =
      // 0 a background of 200 would drop to 199, and at c = 255 a channel of 255 would come out as
      // 254.
      if (c == 0) continue;
      if (c == 255) {
        out[0] = e.red;
        out[1] = e.green;
        out[2] = e.blue;
        continue;
      }
      out[0] = static_cast<uint8_t>((out[0] * (255 - c) + e.red * c) / 256);
      out[1] = static_cast<uint8_t>((out[1] * (255 - c) + e.green * c) / 256);
      out[2] = static_cast<uint8_t>((out[2] * (255 - c) + e.blue * c) / 256);
    }
  }
  return true;
}

}  // namespace pictavo
