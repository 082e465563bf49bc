// The compiler's in-memory bitmap: what a converter fills, compression rewrites and the
// writer turns into file bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/row_bytes.h"
#include "base/status.h"

namespace pictavo {

// A bitmap that no Palm handheld could hold (the biggest screens are 320x480), or that
// would only exhaust memory: larger requests are malformed or hostile.
constexpr int64_t kMaxBitmapPixels = int64_t{4096} * 4096;
// Width, height and rowBytes are 16-bit fields of the bitmap header.
constexpr int64_t kMaxHeaderField = 0xFFFF;

// The first sixteen fields are the slots that the version-2 header picture walks, in this
// order; do not reorder them.
struct PalmBitmap {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;  // always even
  int32_t compressed = 0;
  int32_t hasColorTable = 0;
  int32_t hasTransparency = 0;
  int32_t indirect = 0;
  int32_t forScreen = 0;
  int32_t directColor = 0;
  int32_t indirectColorTable = 0;
  int32_t noDither = 0;
  int32_t pixelSize = 0;  // 0 for the one-bit bitmaps of pbitm and XBM input
  int32_t version = 0;    // what a version-2 header carries
  int32_t nextDepthOffset = 0;
  int32_t transparentIndex = 0;
  int32_t compressionType = 0;
  // Optional prefix (colour table or directInfo), then `height` rows of `rowBytes`, top
  // row first.
  std::vector<uint8_t> data;
  int32_t dataSize = 0;

  static constexpr int kHeaderSlots = 16;
  std::array<int32_t, kHeaderSlots> HeaderSlots() const {
    return {width,           height,    rowBytes,  compressed,      hasColorTable,
            hasTransparency, indirect,  forScreen, directColor,     indirectColorTable,
            noDither,        pixelSize, version,   nextDepthOffset, transparentIndex,
            compressionType};
  }
};

// Sets width, height and rowBytes (RowBytesFor(width, rowBits, 16)) and allocates a zeroed
// data block of prefixBytes plus the rows. Refuses sizes of 0 or below, and sizes that the
// 16-bit header fields or the pixel limit cannot hold; the bitmap is unchanged then.
Status SizePalmBitmap(PalmBitmap& bitmap, int64_t width, int64_t height, int rowBits,
                      int64_t prefixBytes);

}  // namespace pictavo
