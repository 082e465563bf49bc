// Nearest colour in a fixed 256-entry palette, fast. The answer is always the one of a full
// search: smallest squared distance, lowest index on ties.
//
// A palette holding the whole 6 x 6 x 6 cube of multiples of 51 (as the Palm palette does)
// needs no tables: the nearest cube colour is the nearest level on each axis, and each of
// the 216 cube cells lists the few other colours that can beat it somewhere inside. This
// costs microseconds to set up, which matters to a program that reduces one picture per
// run. Any other palette cuts the RGB cube into cells of 4 x 4 x 4 colours, each listing
// the few entries that can be nearest to some colour inside it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/status.h"
#include "imaging/image.h"

namespace pictavo {

class PaletteLookup {
 public:
  // May throw std::bad_alloc; callers across module boundaries catch it.
  explicit PaletteLookup(const std::array<Rgb, 256>& palette);

  int Nearest(int red, int green, int blue) const {
    if (onCube_) return NearestOnCube(red, green, blue);
    // Most of the cube has one candidate per 2 x 2 x 2 colours; a byte each keeps that
    // table at 2 MB, and the finer cells leave far fewer pixels to the slots.
    const size_t fine = (static_cast<size_t>(red) >> kFineShift << (2 * kFineBits)) |
                        (static_cast<size_t>(green) >> kFineShift << kFineBits) |
                        (static_cast<size_t>(blue) >> kFineShift);
    const unsigned only = single_[fine];
    if (only == escape_) [[unlikely]]
      return NearestInSlots(red, green, blue);
    return static_cast<int>(only);
  }

  const std::array<Rgb, 256>& palette() const { return palette_; }

  // Built once, on first use, and shared; safe to use from any thread.
  static const PaletteLookup& ForPalmPalette();

 private:
  static constexpr int kCellShift = 2;
  static constexpr int kAxisBits = 8 - kCellShift;
  static constexpr int kFineShift = 1;
  static constexpr int kFineBits = 8 - kFineShift;

  // Up to four candidates in ascending order, padded with the last. A cell with more has
  // index[0] = 1 and index[3] = 0 (impossible in an ascending list) and its list number in
  // index[1] (low byte) and index[2] (high byte); number 0xFFFF means all entries.
  struct Slots {
    uint8_t index[4];
  };

  int Distance(int index, int red, int green, int blue) const {
    const Rgb& e = palette_[static_cast<size_t>(index)];
    const int dr = e.red - red;
    const int dg = e.green - green;
    const int db = e.blue - blue;
    return dr * dr + dg * dg + db * db;
  }

  int NearestInSlots(int red, int green, int blue) const {
    const size_t cell = (static_cast<size_t>(red) >> kCellShift << (2 * kAxisBits)) |
                        (static_cast<size_t>(green) >> kCellShift << kAxisBits) |
                        (static_cast<size_t>(blue) >> kCellShift);
    const Slots& s = cells_[cell];
    if (s.index[0] > s.index[3]) return NearestInList(s, red, green, blue);
    // Four slots, ascending, the last candidate repeated: no branch on the count, and a
    // strict comparison keeps the lowest index among equal distances.
    int best = s.index[0];
    int bestDistance = Distance(best, red, green, blue);
    for (int k = 1; k < 4; ++k) {
      const int d = Distance(s.index[k], red, green, blue);
      const bool closer = d < bestDistance;
      best = closer ? s.index[k] : best;
      bestDistance = closer ? d : bestDistance;
    }
    return best;
  }

  int NearestInList(const Slots& s, int red, int green, int blue) const;

  // Channel value to the nearest level of the cube (levels 51 apart: never a tie).
  static int Level(int value) { return (value + 25) / 51; }

  int NearestOnCube(int red, int green, int blue) const {
    const int lr = Level(red);
    const int lg = Level(green);
    const int lb = Level(blue);
    const size_t cell = static_cast<size_t>(36 * lr + 6 * lg + lb);
    int best = cubeIndex_[cell];
    const int dr = red - 51 * lr;
    const int dg = green - 51 * lg;
    const int db = blue - 51 * lb;
    int bestDistance = dr * dr + dg * dg + db * db;
    // Every cell has the same number of slots (short lists are padded with the cube
    // colour's own entry, which never replaces itself): the loop's count never changes,
    // and the choice is a select, not a branch that the picture's colours would mislead.
    const uint8_t* extra = extras_.data() + cell * extrasPerCell_;
    for (size_t k = 0; k < extrasPerCell_; ++k) {
      const int entry = extra[k];
      const int d = Distance(entry, red, green, blue);
      const bool closer = d < bestDistance || (d == bestDistance && entry < best);
      best = closer ? entry : best;
      bestDistance = closer ? d : bestDistance;
    }
    return best;
  }

  void BuildCube(const std::vector<uint8_t>& others);
  void BuildTables();

  std::array<Rgb, 256> palette_;
  std::vector<uint8_t> unique_;  // the first entry of each distinct colour

  // The cube form. cubeIndex_ maps levels (red, green, blue; 0..5 each, value 51 x level)
  // to the lowest entry of that colour; extras_[cell * extrasPerCell_ ..] are the other
  // distinct colours that can be nearest somewhere in the cell around that cube colour.
  bool onCube_ = false;
  std::array<uint8_t, 216> cubeIndex_{};
  size_t extrasPerCell_ = 0;
  std::vector<uint8_t> extras_;

  // The table form. single_[fine cell] is the fine cell's only candidate, or escape_ when
  // it has several: escape_ is an entry repeating a lower one, which is never anyone's
  // answer (with 256 distinct colours there is none; the value then also sends cells
  // whose answer it is on to the slots, which answer right all the same).
  std::vector<uint8_t> single_;
  uint8_t escape_ = 255;
  std::vector<Slots> cells_;
  std::vector<std::vector<uint8_t>> longLists_;
};

// The plain search over all 256 entries, stopping at an exact match.
int NearestIndexBruteForce(const std::array<Rgb, 256>& palette, Rgb colour);

namespace detail {

// ImageReduceToPalette with the plain search for every pixel and the diffusion written out
// pixel by pixel: the reference the fast form must match bit for bit.
Status ReduceToPaletteReference(Image& image, const std::array<Rgb, 256>& palette);

}  // namespace detail

}  // namespace pictavo
