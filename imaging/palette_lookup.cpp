#include "imaging/palette_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "imaging/palm_palette.h"

namespace pictavo {
namespace {

struct Box {
  int lo[3];
  int hi[3];  // inclusive
};

int AxisMin(int value, int lo, int hi) {
  const int d = value < lo ? lo - value : (value > hi ? value - hi : 0);
  return d * d;
}

int AxisMax(int value, int lo, int hi) {
  const int d = std::max(std::abs(value - lo), std::abs(value - hi));
  return d * d;
}

// Appends to `out`, in ascending order, those of `entries` that can be nearest to some
// colour in the box: an entry whose smallest distance to the box exceeds the largest
// distance of some other entry to every point of it can never win there.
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
      lo += AxisMin(c[a], box.lo[a], box.hi[a]);
      hi += AxisMax(c[a], box.lo[a], box.hi[a]);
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
  // An entry repeating the colour of a lower one can never win a tie, so only the first of
  // each colour takes part.
  std::vector<uint8_t> unique;
  for (int i = 0; i < 256; ++i) {
    bool repeated = false;
    for (uint8_t j : unique) repeated = repeated || palette[j] == palette[static_cast<size_t>(i)];
    if (!repeated) unique.push_back(static_cast<uint8_t>(i));
  }

  // Two levels keep building cheap: blocks of 16 x 16 x 16 first, then the cells of each
  // block chosen among the block's candidates (an entry nearest somewhere in a cell is
  // nearest somewhere in its block).
  constexpr int kBlockShift = 4;
  constexpr int kBlocksPerAxis = 256 >> kBlockShift;
  constexpr int kCellsPerBlock = 1 << (kBlockShift - kCellShift);
  constexpr int kCellSize = 1 << kCellShift;
  std::vector<std::vector<uint8_t>> cellLists(kCellsPerAxis * kCellsPerAxis * kCellsPerAxis);
  std::vector<uint8_t> blockList;
  for (int br = 0; br < kBlocksPerAxis; ++br) {
    for (int bg = 0; bg < kBlocksPerAxis; ++bg) {
      for (int bb = 0; bb < kBlocksPerAxis; ++bb) {
        const int b[3] = {br, bg, bb};
        Box block{};
        for (int a = 0; a < 3; ++a) {
          block.lo[a] = b[a] << kBlockShift;
          block.hi[a] = block.lo[a] + (1 << kBlockShift) - 1;
        }
        blockList.clear();
        Candidates(palette_, unique, block, blockList);
        for (int cr = 0; cr < kCellsPerBlock; ++cr) {
          for (int cg = 0; cg < kCellsPerBlock; ++cg) {
            for (int cb = 0; cb < kCellsPerBlock; ++cb) {
              const int c[3] = {cr, cg, cb};
              Box cell{};
              size_t cellIndex = 0;
              for (int a = 0; a < 3; ++a) {
                const int coordinate = b[a] * kCellsPerBlock + c[a];
                cell.lo[a] = coordinate * kCellSize;
                cell.hi[a] = cell.lo[a] + kCellSize - 1;
                cellIndex = cellIndex * kCellsPerAxis + static_cast<size_t>(coordinate);
              }
              Candidates(palette_, blockList, cell, cellLists[cellIndex]);
            }
          }
        }
      }
    }
  }

  cellStart_.reserve(cellLists.size() + 1);
  size_t total = 0;
  for (const auto& list : cellLists) total += list.size();
  candidates_.reserve(total);
  for (const auto& list : cellLists) {
    cellStart_.push_back(static_cast<uint32_t>(candidates_.size()));
    candidates_.insert(candidates_.end(), list.begin(), list.end());
  }
  cellStart_.push_back(static_cast<uint32_t>(candidates_.size()));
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
