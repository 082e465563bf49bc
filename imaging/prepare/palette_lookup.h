// Nearest colour in a fixed 256-entry palette, fast. The answer is always the one of a full
// search: smallest squared distance, lowest index on ties.
//
// A palette holding the whole 6 x 6 x 6 cube of multiples of 51 (as the Palm palette does)
// needs no search: the nearest cube colour is the nearest level on each axis, and each cell
// (a part of a cube colour's region) lists the few other colours that can beat it somewhere
// inside. This
// costs microseconds to set up, which matters to a program that reduces one picture per
// run. Any other palette is searched in full, once per colour: a picture repeats its
// colours, and the answers are kept.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "base/status.h"
#include "imaging/image.h"

namespace pictavo {

class PaletteLookup {
 public:
  // May throw std::bad_alloc; callers across module boundaries catch it.
  explicit PaletteLookup(const std::array<Rgb, 256>& palette);

  // Safe to call from several threads at once.
  int Nearest(int red, int green, int blue) const {
    return onCube_ ? NearestOnCube(red, green, blue) : NearestKept(red, green, blue);
  }

  const std::array<Rgb, 256>& palette() const { return palette_; }

  // For the vector kernels: on a cube palette whose cells list at most kRecordSlots colours,
  // each cell as one 16-byte record: the candidates' red, green and blue channels in four
  // bytes each (lane k the k-th lowest entry; short lists repeat their last one), then their
  // four indices. The nearest is the lane of smallest squared distance, the lowest lane on
  // ties. Only where HasCellRecords() (a cube palette whose cells list at most four).
  static constexpr size_t kRecordSlots = 4;
  static constexpr size_t kRecordBytes = 16;
  const uint8_t* CellRecord(int red, int green, int blue) const {
    return records_.data() + recordAt_[0][static_cast<size_t>(red)] +
           recordAt_[1][static_cast<size_t>(green)] + recordAt_[2][static_cast<size_t>(blue)];
  }
  bool HasCellRecords() const { return !records_.empty(); }
  // The channels of each entry as 16-bit lanes in the order of a pixel's bytes: blue, green,
  // red, then a zero.
  const std::array<std::array<int16_t, 4>, 256>& PaletteLanes() const { return paletteLanes_; }

  // Built once, on first use, and shared; safe to use from any thread.
  static const PaletteLookup& ForPalmPalette();

 private:
  int Distance(int index, int red, int green, int blue) const {
    const Rgb& e = palette_[static_cast<size_t>(index)];
    const int dr = e.red - red;
    const int dg = e.green - green;
    const int db = e.blue - blue;
    return dr * dr + dg * dg + db * db;
  }

  // A cell record read one lane at a time, as the vector kernels read all four.
  int NearestInRecord(int red, int green, int blue) const {
    const uint8_t* record = CellRecord(red, green, blue);
    int best = record[3 * kRecordSlots];
    int bestDistance = std::numeric_limits<int>::max();
    for (size_t k = 0; k < kRecordSlots; ++k) {
      const int dr = red - record[k];
      const int dg = green - record[kRecordSlots + k];
      const int db = blue - record[2 * kRecordSlots + k];
      const int d = dr * dr + dg * dg + db * db;
      const bool closer = d < bestDistance;
      best = closer ? record[3 * kRecordSlots + k] : best;
      bestDistance = closer ? d : bestDistance;
    }
    return best;
  }

  int NearestOnCube(int red, int green, int blue) const {
    if (!records_.empty()) return NearestInRecord(red, green, blue);
    const uint8_t* slots = cells_.data() + slotAt_[0][static_cast<size_t>(red)] +
                           slotAt_[1][static_cast<size_t>(green)] +
                           slotAt_[2][static_cast<size_t>(blue)];
    int best = slots[0];
    // The cube colour's distance from the levels, not through its entry: one load less on
    // the path from a pixel to the next, which waits for this one's error.
    const int dr = red - cubeLevel_[static_cast<size_t>(red)];
    const int dg = green - cubeLevel_[static_cast<size_t>(green)];
    const int db = blue - cubeLevel_[static_cast<size_t>(blue)];
    int bestDistance = dr * dr + dg * dg + db * db;
    // Every cell has the same number of slots (short lists are padded with the cube
    // colour's own entry, which never replaces itself): the loop's count never changes,
    // and the choice is a select, not a branch that the picture's colours would mislead.
    for (size_t k = 1; k < slotsPerCell_; ++k) {
      const int entry = slots[k];
      const int d = Distance(entry, red, green, blue);
      const bool closer = d < bestDistance || (d == bestDistance && entry < best);
      best = closer ? entry : best;
      bestDistance = closer ? d : bestDistance;
    }
    return best;
  }

  int NearestKept(int red, int green, int blue) const;
  void BuildCube(const std::vector<uint8_t>& others);
  void BuildRecords();

  std::array<Rgb, 256> palette_;
  std::vector<uint8_t> unique_;  // the first entry of each distinct colour

  // The cube form. Each axis is cut at the cube's levels and each level's span into
  // kPartsPerLevel parts: the smaller the cell, the fewer other colours can beat the cube
  // colour somewhere inside it. A cell's slots hold the lowest entry of its cube colour, then
  // the other distinct colours that can be nearest somewhere in it; the cell of (red, green,
  // blue) starts at cells_[slotAt_[0][red] + slotAt_[1][green] + slotAt_[2][blue]].
  static constexpr int kPartsPerLevel = 3;
  static constexpr size_t kParts = 6 * kPartsPerLevel;
  bool onCube_ = false;
  std::array<uint8_t, 216> cubeIndex_{};
  std::array<std::array<uint32_t, 256>, 3> slotAt_{};
  std::array<int, 256> cubeLevel_{};  // a channel value's nearest level, 0, 51, ... 255
  size_t slotsPerCell_ = 0;
  std::vector<uint8_t> cells_;  // given up once the records hold the same lists
  std::array<std::array<uint32_t, 256>, 3> recordAt_{};
  std::vector<uint8_t> records_;
  std::array<std::array<int16_t, 4>, 256> paletteLanes_{};

  // Any other palette: answers found, each in a slot picked by its colour, holding
  // kKept | colour << 8 | index (0: empty). Two threads filling one slot at once each
  // store a right answer, so relaxed atomics do.
  static constexpr int kKeptBits = 14;
  static constexpr uint32_t kKept = uint32_t{1} << 31;
  std::unique_ptr<std::atomic<uint32_t>[]> kept_;
};

// The plain search over all 256 entries, stopping at an exact match.
int NearestIndexBruteForce(const std::array<Rgb, 256>& palette, Rgb colour);

namespace detail {

// ImageReduceToPalette with the plain search for every pixel and the diffusion written out
// pixel by pixel: the reference the fast form must match bit for bit.
Status ReduceToPaletteReference(Image& image, const std::array<Rgb, 256>& palette);

}  // namespace detail

}  // namespace pictavo
