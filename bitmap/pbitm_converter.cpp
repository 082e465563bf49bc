/*
 * Draws a text picture in two passes: the first finds the width and height, the second sets a bit
 * for each black character. White needs no write, because the pixel rows start out zeroed.
 */
#include "bitmap/pbitm_converter.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "bitmap/pixel_access.h"
#include "bitmap/text_lines.h"

namespace pictavo {

Status ConvertPbitm(PalmBitmap& bitmap, std::span<const uint8_t> text) {
  // Measure: the longest line is the width; a line end at the very end starts no line.
  int64_t width = 0;
  int64_t height = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = pos;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    width = std::max<int64_t>(width, static_cast<int64_t>(end - pos));
    ++height;
    // At the end of the text the line end has length 0, so pos reaches text.size() and the loop
    // stops.
    pos = end + LineEndLength(text, end);
  }
  PalmBitmap b;
  if (Status s = SizePalmBitmap(b, width, height, 1, 0); !s) {
    return s.WithPrefix("pbitm drawing: ");
  }
  // x restarts at each line end, so a line shorter than the widest leaves the rest of its row
  // white.
  int32_t x = 0;
  int32_t y = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (const size_t n = LineEndLength(text, pos); n > 0) {
      ++y;
      x = 0;
      pos += n;
      continue;
    }
    if (text[pos] != ' ' && text[pos] != '-') WritePixel1(b.data, b.width, 16, x, y, 1);
    ++x;
    ++pos;
  }
  bitmap = std::move(b);
  return Status::Ok();
}

}  // namespace pictavo
