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
  // The channel values of each part of each axis: the values nearest to level l are
  // 51 l - 25 .. 51 l + 25 (within 0..255), cut into kPartsPerLevel runs.
  std::array<int, kParts> first{};
  std::array<int, kParts> last{};
  std::array<size_t, 256> part{};
  for (int level = 0; level < 6; ++level) {
    const int lo = std::max(51 * level - 25, 0);
    const int count = std::min(51 * level + 25, 255) - lo + 1;
    for (int k = 0; k < kPartsPerLevel; ++k) {
      const auto p = static_cast<size_t>(level * kPartsPerLevel + k);
      first[p] = lo + count * k / kPartsPerLevel;
      last[p] = lo + count * (k + 1) / kPartsPerLevel - 1;
      for (int v = first[p]; v <= last[p]; ++v) {
        part[static_cast<size_t>(v)] = p;
        cubeLevel_[static_cast<size_t>(v)] = 51 * level;
      }
    }
  }
  constexpr size_t kCells = kParts * kParts * kParts;
  // Each cell's list, at most the cube colour and every other colour, in one block.
  const size_t room = 1 + others.size();
  std::vector<uint8_t> lists(kCells * room);
  std::vector<size_t> lengths(kCells);
  size_t most = 0;
  for (size_t cell = 0; cell < kCells; ++cell) {
    const size_t parts[3] = {cell / (kParts * kParts), cell / kParts % kParts, cell % kParts};
    int bound = 0;  // how far the cube colour can be from a colour of the cell
    size_t cube = 0;
    for (int a = 0; a < 3; ++a) {
      const int level = static_cast<int>(parts[a]) / kPartsPerLevel;
      const int far = std::max(51 * level - first[parts[a]], last[parts[a]] - 51 * level);
      bound += far * far;
      cube = cube * 6 + static_cast<size_t>(level);
    }
    uint8_t* list = lists.data() + cell * room;
    size_t length = 0;
    list[length++] = cubeIndex_[cube];
    // An entry whose smallest distance to the cell exceeds the cube colour's largest is
    // never nearest there.
    for (uint8_t j : others) {
      const Rgb& e = palette_[j];
      const int c[3] = {e.red, e.green, e.blue};
      int near = 0;
      for (int a = 0; a < 3; ++a) {
        const int lo = first[parts[a]];
        const int hi = last[parts[a]];
        const int gap = c[a] < lo ? lo - c[a] : (c[a] > hi ? c[a] - hi : 0);
        near += gap * gap;
      }
      if (near <= bound) list[length++] = j;
    }
    lengths[cell] = length;
    most = std::max(most, length);
  }
  slotsPerCell_ = most;
  cells_.resize(kCells * slotsPerCell_);
  for (size_t cell = 0; cell < kCells; ++cell) {
    const uint8_t* list = lists.data() + cell * room;
    uint8_t* slots = cells_.data() + cell * slotsPerCell_;
    std::copy_n(list, lengths[cell], slots);
    std::fill(slots + lengths[cell], slots + slotsPerCell_, list[0]);
  }
  for (size_t v = 0; v < 256; ++v) {
    slotAt_[0][v] = static_cast<uint32_t>(part[v] * kParts * kParts * slotsPerCell_);
    slotAt_[1][v] = static_cast<uint32_t>(part[v] * kParts * slotsPerCell_);
    slotAt_[2][v] = static_cast<uint32_t>(part[v] * slotsPerCell_);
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
