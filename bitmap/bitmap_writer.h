// Turns a filled PalmBitmap into the bytes of one Palm OS bitmap (all numbers big-endian):
//
//   [frame]   6   32-bit length of what follows, CRC-16 of it   (withLengthAndCrc only)
//   header    16  version 2 (density 72)  or  24  version 3 (any other density)
//   data      colour table / directInfo, then the rows (or their compressed form)
//   padding   zeros to an even length (version 2) or a multiple of 4 (version 3)
//
// Version-2 header:                      Version-3 header:
//   0  2 width                             0  2 width        11 1 pixelFormat (0: <=8 bit)
//   2  2 height                            2  2 height       12 1 reserved
//   4  2 rowBytes                          4  2 rowBytes     13 1 compressionType
//   6  2 flags (bit 15 compressed,         6  2 flags        14 2 density
//        14 hasColorTable, 13 hasTransp.,  8  1 pixelSize    16 4 transparentValue
//        12 indirect, 11 forScreen,        9  1 version (3)  20 4 nextBitmapOffset (bytes)
//        10 directColor, 9 indirectCT,    10  1 size (24)
//        8 noDither)
//   8  1 pixelSize
//   9  1 version (0, 1 or 2)
//  10  2 nextDepthOffset (4-byte units)
//  12  1 transparentIndex
//  13  1 compressionType (0: scanline)
//  14  2 reserved
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bitmap/compiler.h"
#include "bitmap/palm_bitmap.h"
#include "base/status.h"

namespace pictavo {

// The fields that the version-3 header picture walks, in order.
struct BitmapV3Header {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  int32_t compressed = 0;
  int32_t hasColorTable = 0;
  int32_t hasTransparency = 0;
  int32_t indirect = 0;
  int32_t forScreen = 0;
  int32_t directColor = 0;
  int32_t indirectColorTable = 0;
  int32_t noDither = 0;
  int32_t pixelSize = 0;
  int32_t version = 0;
  int32_t size = 0;
  int32_t pixelFormat = 0;
  int32_t compressionType = 0;
  int32_t density = 0;
  int32_t transparentValue = 0;
  int32_t nextBitmapOffset = 0;

  std::array<int32_t, 19> Slots() const {
    return {width,       height,          rowBytes,  compressed,       hasColorTable,
            hasTransparency, indirect,    forScreen, directColor,      indirectColorTable,
            noDither,    pixelSize,       version,   size,             pixelFormat,
            compressionType, density,     transparentValue, nextBitmapOffset};
  }
};

BitmapV3Header BuildV3Header(const PalmBitmap& bitmap, const TransparencySpec& transparency,
                             int32_t density);

// Writes one bitmap (compressing it first when asked) to `out` and releases the bitmap's
// data. withColorTable is the caller's flag for BMP input and false for the other inputs;
// isDirect is true for the kinds '>', '?' and '@'. On failure `out` is as it was.
Status WriteBitmap(PalmBitmap& bitmap, int32_t compression, bool withColorTable,
                   bool isDirect, bool hasNextBitmap, bool withLengthAndCrc, int32_t density,
                   const TransparencySpec& transparency, std::vector<uint8_t>& out);

}  // namespace pictavo
