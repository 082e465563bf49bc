#include "imaging/palette_lookup.h"

#include <algorithm>
#include <limits>

#include "imaging/palm_palette.h"

namespace pictavo {

PaletteLookup::PaletteLookup(const std::array<Rgb, 256>& palette) : palette_(palette) {
  // An entry repeating the colour of a lower one never wins a tie, so only the first of
  // each colour takes part.
  for (int i = 0; i < 256; ++i) {
    bool repeated = false;
    for (uint8_t j : unique_) repeated = repeated || palette[j] == palette[static_cast<size_t>(i)];
    if (!repeated) unique_.push_back(static_cast<uint8_t>(i));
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
    kept_ = std::make_unique<std::atomic<uint32_t>[]>(size_t{1} << kKeptBits);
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

int PaletteLookup::NearestKept(int red, int green, int blue) const {
  const auto colour = static_cast<uint32_t>(red << 16 | green << 8 | blue);
  // Multiplied by a constant of mixed bits, so that colours that differ only in their low
  // bits (a gradient) spread over the slots.
  std::atomic<uint32_t>& slot = kept_[(colour * 2654435761u) >> (32 - kKeptBits)];
  const uint32_t key = kKept | colour << 8;
  const uint32_t held = slot.load(std::memory_order_relaxed);
  if ((held & ~uint32_t{0xFF}) == key) return static_cast<int>(held & 0xFF);
  // Distinct colours in ascending order with a strict comparison: the lowest index wins a
  // tie.
  int best = unique_[0];
  int bestDistance = Distance(best, red, green, blue);
  for (size_t k = 1; k < unique_.size() && bestDistance != 0; ++k) {
    const int d = Distance(unique_[k], red, green, blue);
    if (d < bestDistance) {
      bestDistance = d;
      best = unique_[k];
    }
  }
  slot.store(key | static_cast<uint32_t>(best), std::memory_order_relaxed);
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
