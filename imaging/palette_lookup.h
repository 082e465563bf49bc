// Nearest colour in a fixed 256-entry palette, fast: the RGB cube is cut into cells and
// each cell lists the few entries that can be nearest to some colour inside it. The answer
// is always the one of a full search: smallest squared distance, lowest index on ties.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/image.h"
#include "imaging/status.h"

namespace pictavo {

class PaletteLookup {
 public:
  explicit PaletteLookup(const std::array<Rgb, 256>& palette);

  int Nearest(uint8_t red, uint8_t green, uint8_t blue) const {
    const size_t cell = (size_t{red} >> kCellShift) * kCellsPerAxis * kCellsPerAxis +
                        (size_t{green} >> kCellShift) * kCellsPerAxis +
                        (size_t{blue} >> kCellShift);
    const uint32_t begin = cellStart_[cell];
    const uint32_t end = cellStart_[cell + 1];
    int best = candidates_[begin];
    int bestDistance = Distance(best, red, green, blue);
    for (uint32_t i = begin + 1; i < end && bestDistance != 0; ++i) {
      const int index = candidates_[i];
      const int d = Distance(index, red, green, blue);
      if (d < bestDistance) {
        bestDistance = d;
        best = index;
      }
    }
    return best;
  }

  // Built once, on first use, and shared; safe to use from any thread.
  static const PaletteLookup& ForPalmPalette();

 private:
  static constexpr int kCellShift = 3;  // cells of 8 x 8 x 8 colours
  static constexpr size_t kCellsPerAxis = 256 >> kCellShift;

  int Distance(int index, int red, int green, int blue) const {
    const Rgb& e = palette_[static_cast<size_t>(index)];
    const int dr = e.red - red;
    const int dg = e.green - green;
    const int db = e.blue - blue;
    return dr * dr + dg * dg + db * db;
  }

  std::array<Rgb, 256> palette_;
  std::vector<uint32_t> cellStart_;  // cell c lists candidates_[cellStart_[c], cellStart_[c+1])
  std::vector<uint8_t> candidates_;  // ascending palette indices
};

// The plain search over all 256 entries, stopping at an exact match.
int NearestIndexBruteForce(const std::array<Rgb, 256>& palette, Rgb colour);

namespace detail {

// ImageReduceToPalette with the plain search for every pixel: the reference the fast form
// must match bit for bit.
Status ReduceToPaletteReference(Image& image, const std::array<Rgb, 256>& palette);

}  // namespace detail

}  // namespace pictavo
