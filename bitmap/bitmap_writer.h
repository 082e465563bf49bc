// Turns a filled PalmBitmap into the bytes of one Palm OS bitmap (the layouts are in
// palm_format.h):
//
//   [frame]   6   32-bit length of what follows, CRC-16 of it   (withLengthAndCrc only)
//   header    16  version 2 (density 72)  or  24  version 3 (any other density)
//   data      colour table / directInfo, then the rows (or their compressed form)
//   padding   zeros to an even length (version 2) or a multiple of 4 (version 3)
//
// The version-2 header's flags are bit 15 compressed, 14 hasColorTable, 13 hasTransparency,
// 12 indirect, 11 forScreen, 10 directColor, 9 indirectColorTable, 8 noDither.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/status.h"
#include "bitmap/compiler.h"
#include "bitmap/palm_bitmap.h"

namespace pictavo {

// The slots that the version-3 header picture walks: the first twelve PalmBitmap fields
// (size and flags, as version 2 has them), then version, header size, pixel format,
// compression type, density, transparent value and next-bitmap offset.
constexpr size_t kV3HeaderSlots = 19;
std::array<int32_t, kV3HeaderSlots> V3HeaderSlots(const PalmBitmap& bitmap,
                                                  const TransparencySpec& transparency,
                                                  int32_t density);

struct WriteOptions {
  Compression compression = Compression::kNone;
  bool withColorTable = false;  // the caller's flag for BMP input, false for the others
  bool isDirect = false;        // the kinds '>', '?' and '@'
  bool hasNextBitmap = false;
  bool withLengthAndCrc = false;
  int32_t density = kDensityLow;
  TransparencySpec transparency;
};

// Writes one bitmap (compressing it first when asked) to `out` and releases the bitmap's
// data. On failure `out` is as it was.
Status WriteBitmap(PalmBitmap& bitmap, const WriteOptions& options, std::vector<uint8_t>& out);

}  // namespace pictavo
