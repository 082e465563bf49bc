// Palm OS scanline compression: per row, per group of up to 8 bytes, one flag byte whose
// bit 7 stands for the group's first byte, then the bytes that differ from the row above
// (every byte of the first row).
//
// Compressed data block:
//   prefix       colour table (1026 bytes) or directInfo (8) or nothing, copied unchanged
//   size field   4 bytes (version-3 header) or 2 (version 2), big-endian total length of
//                the block: prefix + size field + compressed rows
//   rows         the compressed rows
#pragma once

#include <cstdint>

#include "bitmap/compiler.h"
#include "bitmap/palm_bitmap.h"

namespace pictavo {

// What the data block is expected to hold in front of the rows.
struct ScanlinePrefix {
  int headerVersion = 2;        // 2 or 3: the size field's width, and whether directInfo is
  bool withColorTable = false;  // a 256-entry colour table (1026 bytes)
  bool isDirect = false;        // a direct kind: with headerVersion 2, directInfo (8 bytes)
};

// Replaces the bitmap's data by its compressed form when `compression` is
// Compression::kAlways, or Compression::kIfSmaller and the result is smaller; otherwise leaves it.
// Where the expected prefix differs from what the data block really holds (a PNM colour
// table, a colour table request with a kind that keeps none, a direct kind with one),
// compressing would mangle the data, so the bitmap is left uncompressed.
void CompressScanline(PalmBitmap& bitmap, Compression compression, const ScanlinePrefix& prefix);

}  // namespace pictavo
