#include "imaging/ops/nearest_index_table.h"

#include <algorithm>
#include <limits>
#include <new>

namespace pictavo {

NearestIndexTable::NearestIndexTable(std::span<const PaletteEntry> palette) {
  // A picture's palette has at most 256 entries, as the lists' bytes assume.
  const size_t count = std::min(palette.size(), size_t{256});
  palette_.reserve(count);
  for (size_t i = 0; i < count; ++i)
    palette_.push_back(Rgb{palette[i].red, palette[i].green, palette[i].blue});
  cells_.fill(kUnbuilt);
}

int NearestIndexTable::FullSearch(Rgb colour) const {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (size_t i = 0; i < palette_.size() && bestDistance != 0; ++i) {
    const int d = Distance(i, colour);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

uint32_t NearestIndexTable::BuildCell(size_t cell) {
  if (palette_.empty()) return cells_[cell] = kFullSearch;
  constexpr int kWidth = 1 << kShift;
  const int first[3] = {static_cast<int>(cell >> (2 * kCellBits)) << kShift,
                        static_cast<int>(cell >> kCellBits & ((1 << kCellBits) - 1)) << kShift,
                        static_cast<int>(cell & ((1 << kCellBits) - 1)) << kShift};
  // Nearest and farthest squared distance from each entry to the cell's colours.
  std::array<int, 256> nearest;
  int bound = std::numeric_limits<int>::max();
  for (size_t i = 0; i < palette_.size(); ++i) {
    const Rgb& e = palette_[i];
    const int c[3] = {e.red, e.green, e.blue};
    int near = 0;
    int far = 0;
    for (int a = 0; a < 3; ++a) {
      const int last = first[a] + kWidth - 1;
      const int gap = c[a] < first[a] ? first[a] - c[a] : (c[a] > last ? c[a] - last : 0);
      const int reach = std::max(c[a] - first[a], last - c[a]);
      near += gap * gap;
      far += reach * reach;
    }
    nearest[i] = near;
    bound = std::min(bound, far);
  }
  // Whatever colour of the cell is asked for, its nearest entry is no farther than `bound`,
  // so an entry nearer than that somewhere in the cell may be it; ties stay in the list.
  const size_t start = lists_.size();
  try {
    for (size_t i = 0; i < palette_.size(); ++i) {
      if (nearest[i] <= bound) lists_.push_back(static_cast<uint8_t>(i));
    }
  } catch (const std::bad_alloc&) {
    lists_.resize(start);
    return cells_[cell] = kFullSearch;
  }
  return cells_[cell] = static_cast<uint32_t>(start << 9 | (lists_.size() - start));
}

}  // namespace pictavo
