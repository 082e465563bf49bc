// "pbitm" input: a plain-text drawing, one character per pixel and one line per row. A
// space or '-' is white, any other character black. Always gives a one-bit bitmap.
#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"
#include "bitmap/palm_bitmap.h"

namespace pictavo {

// `bitmap` is cleared. Fails on a drawing without pixels.
Status ConvertPbitm(PalmBitmap& bitmap, std::span<const uint8_t> text);

}  // namespace pictavo
