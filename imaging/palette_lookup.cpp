#include "imaging/palette_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "imaging/palm_palette.h"

namespace pictavo {
namespace {

constexpr int kCellSize = 4;
constexpr uint16_t kAllEntries = 0xFFFF;

// Boxes of 16 and 8 are split further only while their lists are short enough for the
// split to pay; larger boxes always are.
size_t LongestRefined(int boxSize) {
  if (boxSize <= 8) return 16;
  if (boxSize <= 16) return 48;
  return 256;
}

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

PaletteLookup::PaletteLookup(const std::array<Rgb, 256>& palette) : palette_(palette) {
  // An entry repeating the colour of a lower one never wins a tie, so only the first of
  // each colour takes part.
  for (int i = 0; i < 256; ++i) {
    bool repeated = false;
    for (uint8_t j : unique_) repeated = repeated || palette[j] == palette[static_cast<size_t>(i)];
    if (!repeated) {
      unique_.push_back(static_cast<uint8_t>(i));
    } else {
      escape_ = static_cast<uint8_t>(i);  // the last entry repeating a lower one
    }
  }

  // The cube of multiples of 51, when the palette has all of it.
  std::array<bool, 256> cubeEntry{};
  onCube_ = true;
  for (int level = 0; level < 216 && onCube_; ++level) {
    const Rgb colour{static_cast<uint8_t>(51 * (level / 36)),
                     static_cast<uint8_t>(51 * (level / 6 % 6)),
                     static_cast<uint8_t>(51 * (level % 6))};
    onCube_ = false;
    for (uint8_t j : unique_) {
      if (palette[j] == colour) {
        cubeIndex_[static_cast<size_t>(level)] = j;
        cubeEntry[j] = true;
        onCube_ = true;
        break;
      }
    }
  }
  if (onCube_) {
    std::vector<uint8_t> others;
    for (uint8_t j : unique_) {
      if (!cubeEntry[j]) others.push_back(j);
    }
    BuildCube(others);
  } else {
    BuildTables();
  }
}

void PaletteLookup::BuildCube(const std::vector<uint8_t>& others) {
  std::array<std::vector<uint8_t>, 216> lists;
  for (size_t cell = 0; cell < 216; ++cell) {
    const int levels[3] = {static_cast<int>(cell / 36), static_cast<int>(cell / 6 % 6),
                           static_cast<int>(cell % 6)};
    // The channel values whose nearest level is this cell's, and how far the cube colour
    // can be from any of them.
    int first[3];
    int last[3];
    int bound = 0;
    for (int a = 0; a < 3; ++a) {
      first[a] = std::max(51 * levels[a] - 25, 0);
      last[a] = std::min(51 * levels[a] + 25, 255);
      const int far = std::max(51 * levels[a] - first[a], last[a] - 51 * levels[a]);
      bound += far * far;
    }
    // An entry whose smallest distance to the cell exceeds the cube colour's largest is
    // never nearest there.
    for (uint8_t j : others) {
      const Rgb& e = palette_[j];
      const int c[3] = {e.red, e.green, e.blue};
      int near = 0;
      for (int a = 0; a < 3; ++a) {
        const int gap = c[a] < first[a] ? first[a] - c[a] : (c[a] > last[a] ? c[a] - last[a] : 0);
        near += gap * gap;
      }
      if (near <= bound) lists[cell].push_back(j);
    }
    extrasPerCell_ = std::max(extrasPerCell_, lists[cell].size());
  }
  extras_.reserve(216 * extrasPerCell_);
  for (size_t cell = 0; cell < 216; ++cell) {
    extras_.insert(extras_.end(), lists[cell].begin(), lists[cell].end());
    extras_.insert(extras_.end(), extrasPerCell_ - lists[cell].size(), cubeIndex_[cell]);
  }
}

void PaletteLookup::BuildTables() {
  cells_.resize(size_t{1} << (3 * kAxisBits));
  // The cube is halved per axis level by level, each box choosing among its parent's
  // candidates (an entry nearest somewhere in a box is nearest somewhere in its parent),
  // which keeps building to a few milliseconds.
  std::vector<uint8_t> lists[8];
  lists[0] = unique_;
  // Depth-first: the list of a level is rebuilt for every box visited at it.
  // Every cell of a box gets the same slots.
  auto fill = [this](const Box& box, Slots slots) {
    const int cells = box.size / kCellSize;
    for (int r = 0; r < cells; ++r) {
      for (int g = 0; g < cells; ++g) {
        const size_t first =
            (static_cast<size_t>((box.lo[0] >> kCellShift) + r) << (2 * kAxisBits)) |
            (static_cast<size_t>((box.lo[1] >> kCellShift) + g) << kAxisBits) |
            static_cast<size_t>(box.lo[2] >> kCellShift);
        std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(first), cells, slots);
      }
    }
  };
  auto visit = [&](auto&& self, const Box& box, int level) -> void {
    const std::vector<uint8_t>& list = lists[level];
    if (list.size() <= 4) {
      // Few enough for the slots: finer cells would only shorten the list, which pays
      // off where a single entry is left.
      if (list.size() == 1 || box.size == kCellSize) {
        Slots slots{};
        for (size_t k = 0; k < 4; ++k) slots.index[k] = list[std::min(k, list.size() - 1)];
        fill(box, slots);
        return;
      }
    } else if (box.size == kCellSize || list.size() > LongestRefined(box.size)) {
      // A long list that finer cells would hardly shorten (a palette crowded into a corner
      // of the cube): the box's cells share it.
      uint16_t id = kAllEntries;
      if (longLists_.size() < kAllEntries) {
        id = static_cast<uint16_t>(longLists_.size());
        longLists_.push_back(list);
      }
      fill(box, Slots{{1, static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8), 0}});
      return;
    }
    const int half = box.size / 2;
    for (int child = 0; child < 8; ++child) {
      Box part{{box.lo[0] + ((child >> 2) & 1) * half, box.lo[1] + ((child >> 1) & 1) * half,
                box.lo[2] + (child & 1) * half},
               half};
      lists[level + 1].clear();
      Candidates(palette_, list, part, lists[level + 1]);
      self(self, part, level + 1);
    }
  };
  // The whole cube's candidates are the distinct entries; children start at size 128.
  visit(visit, Box{{0, 0, 0}, 256}, 0);
  // A cell of a few candidates is split into fine cells, most of which then have a single
  // one.
  constexpr int kSplit = kCellSize >> kFineShift;
  single_.resize(size_t{1} << (3 * kFineBits));
  std::vector<uint8_t> list;
  std::vector<uint8_t> fineList;
  for (size_t c = 0; c < cells_.size(); ++c) {
    const Slots& slots = cells_[c];
    const int lo[3] = {static_cast<int>(c >> (2 * kAxisBits)) << kCellShift,
                       static_cast<int>((c >> kAxisBits) & ((1u << kAxisBits) - 1)) << kCellShift,
                       static_cast<int>(c & ((1u << kAxisBits) - 1)) << kCellShift};
    list.clear();
    if (slots.index[0] <= slots.index[3]) {
      for (uint8_t j : slots.index) {
        if (list.empty() || list.back() != j) list.push_back(j);
      }
    }
    for (int part = 0; part < kSplit * kSplit * kSplit; ++part) {
      const Box box{{lo[0] + (part / (kSplit * kSplit)) * (1 << kFineShift),
                     lo[1] + (part / kSplit % kSplit) * (1 << kFineShift),
                     lo[2] + (part % kSplit) * (1 << kFineShift)},
                    1 << kFineShift};
      uint8_t value = escape_;
      if (list.size() == 1) {
        value = list[0];
      } else if (!list.empty()) {
        fineList.clear();
        Candidates(palette_, list, box, fineList);
        if (fineList.size() == 1) value = fineList[0];
      }
      const size_t fine = (static_cast<size_t>(box.lo[0] >> kFineShift) << (2 * kFineBits)) |
                          (static_cast<size_t>(box.lo[1] >> kFineShift) << kFineBits) |
                          static_cast<size_t>(box.lo[2] >> kFineShift);
      single_[fine] = value;
    }
  }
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
