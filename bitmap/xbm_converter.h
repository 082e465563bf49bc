// XBM input, the C-source bitmap format:
//   #define NAME_width 16
//   #define NAME_height 2
//   static unsigned char NAME_bits[] = {
//      0x01, 0xff, ... };
// XBM stores the leftmost pixel in bit 0 and rows of ceil(width / 8) bytes; the Palm rows
// hold it in bit 7 and are 2 x ceil(width / 16) bytes. Always gives a one-bit bitmap.
#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"
#include "bitmap/palm_bitmap.h"

namespace pictavo {

// `bitmap` is cleared. Fails when no bits[] declaration follows a width and height above
// 0, or when its values are not closed by '}' (a cut-off file).
Status ConvertXbm(PalmBitmap& bitmap, std::span<const uint8_t> text);

}  // namespace pictavo
