#include "imaging/palette_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "imaging/palm_palette.h"

namespace pictavo {
namespace {

constexpr int kCellSize = 4;
constexpr uint16_t kAllEntries = 0xFFFF;

struct Box {
  int lo[3];
  int size;
};

// Appends to `out`, in ascending order, those of `entries` that can be nearest to some
// colour in the box: an entry whose smallest distance to the box exceeds the largest
// distance of another entry to every point of it never wins there.
void Candidates(const std::array<Rgb, 256>& palette, const std::vector<uint8_t>& entries,
                const Box& box, std::vector<uint8_t>& out) {
  int bound = std::numeric_limits<int>::max();
  int minDistance[256];
  for (size_t k = 0; k < entries.size(); ++k) {
    const Rgb& e = palette[entries[k]];
    const int c[3] = {e.red, e.green, e.blue};
    int lo = 0;
    int hi = 0;
    for (int a = 0; a < 3; ++a) {
      const int first = box.lo[a];
      const int last = box.lo[a] + box.size - 1;
      const int near = c[a] < first ? first - c[a] : (c[a] > last ? c[a] - last : 0);
      const int far = std::max(std::abs(c[a] - first), std::abs(c[a] - last));
      lo += near * near;
      hi += far * far;
    }
    minDistance[k] = lo;
    bound = std::min(bound, hi);
  }
  for (size_t k = 0; k < entries.size(); ++k) {
    if (minDistance[k] <= bound) out.push_back(entries[k]);
  }
}

}  // namespace

PaletteLookup::PaletteLookup(const std::array<Rgb, 256>& palette)
    : palette_(palette), cells_(size_t{1} << (3 * kAxisBits)) {
  // An entry repeating the colour of a lower one never wins a tie, so only the first of
  // each colour takes part.
  for (int i = 0; i < 256; ++i) {
    bool repeated = false;
    for (uint8_t j : unique_) repeated = repeated || palette[j] == palette[static_cast<size_t>(i)];
    if (!repeated) unique_.push_back(static_cast<uint8_t>(i));
  }

  // The cube is halved per axis level by level, each box choosing among its parent's
  // candidates (an entry nearest somewhere in a box is nearest somewhere in its parent),
  // which keeps building to a few milliseconds.
  std::vector<uint8_t> lists[8];
  lists[0] = unique_;
  // Depth-first: the list of a level is rebuilt for every box visited at it.
  auto visit = [&](auto&& self, const Box& box, int level) -> void {
    const std::vector<uint8_t>& parent = lists[level];
    if (box.size == kCellSize) {
      const size_t cell = (static_cast<size_t>(box.lo[0] >> kCellShift) << (2 * kAxisBits)) |
                          (static_cast<size_t>(box.lo[1] >> kCellShift) << kAxisBits) |
                          static_cast<size_t>(box.lo[2] >> kCellShift);
      Slots& slots = cells_[cell];
      if (parent.size() <= 4) {
        for (size_t k = 0; k < 4; ++k) slots.index[k] = parent[std::min(k, parent.size() - 1)];
        return;
      }
      uint16_t id = kAllEntries;
      if (longLists_.size() < kAllEntries) {
        id = static_cast<uint16_t>(longLists_.size());
        longLists_.push_back(parent);
      }
      slots.index[0] = 1;
      slots.index[1] = static_cast<uint8_t>(id & 0xFF);
      slots.index[2] = static_cast<uint8_t>(id >> 8);
      slots.index[3] = 0;
      return;
    }
    if (parent.size() == 1) {
      // One entry wins everywhere in the box: no need to look closer.
      const uint8_t only = parent[0];
      const int cells = box.size / kCellSize;
      for (int r = 0; r < cells; ++r) {
        for (int g = 0; g < cells; ++g) {
          const size_t first =
              (static_cast<size_t>((box.lo[0] >> kCellShift) + r) << (2 * kAxisBits)) |
              (static_cast<size_t>((box.lo[1] >> kCellShift) + g) << kAxisBits) |
              static_cast<size_t>(box.lo[2] >> kCellShift);
          for (int b = 0; b < cells; ++b) cells_[first + static_cast<size_t>(b)] = {{only, only, only, only}};
        }
      }
      return;
    }
    const int half = box.size / 2;
    for (int child = 0; child < 8; ++child) {
      Box part{{box.lo[0] + ((child >> 2) & 1) * half, box.lo[1] + ((child >> 1) & 1) * half,
                box.lo[2] + (child & 1) * half},
               half};
      lists[level + 1].clear();
      Candidates(palette_, parent, part, lists[level + 1]);
      self(self, part, level + 1);
    }
  };
  // The whole cube's candidates are the distinct entries; children start at size 128.
  visit(visit, Box{{0, 0, 0}, 256}, 0);
}

int PaletteLookup::NearestInList(const Slots& s, int red, int green, int blue) const {
  const auto id = static_cast<uint16_t>(s.index[1] | (s.index[2] << 8));
  const std::vector<uint8_t>& list = id == kAllEntries ? unique_ : longLists_[id];
  int best = list[0];
  int bestDistance = Distance(best, red, green, blue);
  for (size_t k = 1; k < list.size() && bestDistance != 0; ++k) {
    const int d = Distance(list[k], red, green, blue);
    if (d < bestDistance) {
      bestDistance = d;
      best = list[k];
    }
  }
  return best;
}

const PaletteLookup& PaletteLookup::ForPalmPalette() {
  static const PaletteLookup lookup(PalmSystemPalette());
  return lookup;
}

int NearestIndexBruteForce(const std::array<Rgb, 256>& palette, Rgb colour) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int i = 0; i < 256; ++i) {
    const Rgb& e = palette[static_cast<size_t>(i)];
    const int dr = e.red - colour.red;
    const int dg = e.green - colour.green;
    const int db = e.blue - colour.blue;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

}  // namespace pictavo
