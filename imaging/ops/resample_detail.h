// Resampling of part of a picture: the pixels of the region exactly as ImageResample would
// compute them in the whole resampled picture, without making the rest. The preparation
// pipeline uses it where a crop follows at once.
#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"
#include "imaging/image.h"
#include "imaging/ops/nearest_index_table.h"

namespace pictavo::detail {

// The four taps of one axis for one output position: source indices clamped into the
// picture and the kernel weights.
struct Taps {
  int index[4];
  float weight[4];
};

// Taps of output position `position` along a side of `size` source pixels; `scale` is
// ResampleScale(size, new size). Row positions count from the bottom row.
Taps TapsAt(int position, float scale, int size, bool rowAxis);
float ResampleScale(int size, int newSize);

// One result row: columns 0..count-1 of row resultY of `result` from the four source rows
// of `rows` (sourceRows[m] is the stored row rows.index[m]), in the picture's depth.
// Palette depths look colours up in `palette` and store the nearest index in
// result's palette, found through `nearest` (made from result's palette; null at 24 bits).
void ResampleRow(const uint8_t* const sourceRows[4], int sourceWidth, int bpp,
                 std::span<const PaletteEntry> palette, const Taps& rows, const Taps* columns,
                 int count, NearestIndexTable* nearest, Image& result, int resultY);

// `out` becomes the regionWidth x regionHeight part, starting at column regionX and row
// regionY (from the bottom), of `source` resampled to newWidth x newHeight. `out` may be
// `source` itself. On failure `out` is unchanged. Uses a side thread as ImageResample does.
Status ResampleRegion(const Image& source, int newWidth, int newHeight, int regionX, int regionY,
                      int regionWidth, int regionHeight, Image& out);

}  // namespace pictavo::detail
