// Nearest colour in a fixed 256-entry palette, fast. The answer is always the one of a full
// search: smallest squared distance, lowest index on ties.
//
// A palette holding the whole 6 x 6 x 6 cube of multiples of 51 (as the Palm palette does)
// needs no search: the nearest cube colour is the nearest level on each axis, and each of
// the 216 cube cells lists the few other colours that can beat it somewhere inside. This
// costs microseconds to set up, which matters to a program that reduces one picture per
// run. Any other palette is searched in full, once per colour: a picture repeats its
// colours, and the answers are kept.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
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

  int NearestKept(int red, int green, int blue) const;
  void BuildCube(const std::vector<uint8_t>& others);

  std::array<Rgb, 256> palette_;
  std::vector<uint8_t> unique_;  // the first entry of each distinct colour

  // The cube form. cubeIndex_ maps levels (red, green, blue; 0..5 each, value 51 x level)
  // to the lowest entry of that colour; extras_[cell * extrasPerCell_ ..] are the other
  // distinct colours that can be nearest somewhere in the cell around that cube colour.
  bool onCube_ = false;
  std::array<uint8_t, 216> cubeIndex_{};
  size_t extrasPerCell_ = 0;
  std::vector<uint8_t> extras_;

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
