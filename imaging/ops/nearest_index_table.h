// The nearest palette index of many colours, with the answers of Image::NearestIndex
// (smallest squared distance, lowest index on ties) at a fraction of its cost.
//
// Colour space is cut into 16 x 16 x 16 cells. The first colour asked for in a cell lists,
// once, the entries that can be nearest anywhere in it: an entry whose smallest distance to
// the cell exceeds the largest distance of the cell's best-placed entry never wins there.
// Every later colour of the cell searches that short list only. Resampled photos ask for a
// few hundred cells, so the set-up stays small even for a small picture.
//
// Not for several threads at once: each loop keeps its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/image.h"

namespace pictavo {

class NearestIndexTable {
 public:
  // A copy of the palette is kept: the table stays right whatever happens to its source.
  explicit NearestIndexTable(std::span<const PaletteEntry> palette);

  int Get(Rgb colour) {
    if (colour == lastColour_ && lastIndex_ >= 0) return lastIndex_;
    const size_t cell =
        static_cast<size_t>((colour.red >> kShift) << (2 * kCellBits) |
                            (colour.green >> kShift) << kCellBits | colour.blue >> kShift);
    uint32_t span = cells_[cell];
    if (span == kUnbuilt) span = BuildCell(cell);
    lastColour_ = colour;
    lastIndex_ = span == kFullSearch ? FullSearch(colour) : SearchList(span, colour);
    return lastIndex_;
  }

 private:
  static constexpr int kCellBits = 4;  // cells per side: 1 << kCellBits
  static constexpr int kShift = 8 - kCellBits;
  static constexpr size_t kCells = size_t{1} << (3 * kCellBits);
  static constexpr uint32_t kUnbuilt = 0xFFFFFFFFu;
  static constexpr uint32_t kFullSearch = 0xFFFFFFFEu;  // no storage for the list

  int Distance(size_t entry, Rgb colour) const {
    const Rgb& e = palette_[entry];
    const int dr = e.red - colour.red;
    const int dg = e.green - colour.green;
    const int db = e.blue - colour.blue;
    return dr * dr + dg * dg + db * db;
  }

  // A list is start << 9 | length in lists_.
  int SearchList(uint32_t span, Rgb colour) const {
    const uint8_t* entry = lists_.data() + (span >> 9);
    const uint8_t* end = entry + (span & 0x1FF);
    int best = *entry;
    int bestDistance = Distance(*entry, colour);
    // Ascending entries with a strict comparison: the lowest index wins a tie.
    for (++entry; entry != end && bestDistance != 0; ++entry) {
      const int d = Distance(*entry, colour);
      if (d < bestDistance) {
        bestDistance = d;
        best = *entry;
      }
    }
    return best;
  }

  int FullSearch(Rgb colour) const;
  uint32_t BuildCell(size_t cell);

  std::vector<Rgb> palette_;
  std::array<uint32_t, kCells> cells_;
  std::vector<uint8_t> lists_;
  Rgb lastColour_;
  int lastIndex_ = -1;
};

}  // namespace pictavo
