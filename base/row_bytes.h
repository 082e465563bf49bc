// The one row-size rule of the program's pixel arrays.
#pragma once

#include <cstdint>

namespace pictavo {

// Bytes in a row of `width` pixels of `bitsPerPixel`, the row's bit length rounded up to a
// multiple of alignBits (8, 16 or 32): 32 gives the 4-byte rows of a BMP pixel array, 16
// the even rows of a Palm bitmap, 8 the fewest bytes that hold the row. Callers keep
// width x bitsPerPixel within 62 bits.
constexpr int64_t RowBytesFor(int64_t width, int64_t bitsPerPixel, int64_t alignBits) {
  return ((width * bitsPerPixel + alignBits - 1) >> 3) & ~((alignBits - 1) >> 3);
}

}  // namespace pictavo
