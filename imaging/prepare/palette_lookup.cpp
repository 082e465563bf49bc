#include "imaging/prepare/palette_lookup.h"

#include <algorithm>
#include <limits>

#include "imaging/prepare/palm_palette.h"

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
    BuildRecords();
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
  // An entry whose smallest distance to a cell exceeds the cube colour's largest is never
  // nearest there. Both distances are sums over the axes: each axis's share per part is
  // found once.
  const size_t n = others.size();
  std::vector<int> gaps(3 * kParts * n);           // [axis][part][other]: squared gap to the part
  std::array<std::array<int, kParts>, 3> reach{};  // [axis][part]: cube colour's farthest
  for (size_t p = 0; p < kParts; ++p) {
    const int level51 = 51 * (static_cast<int>(p) / kPartsPerLevel);
    const int far = std::max(level51 - first[p], last[p] - level51);
    for (size_t axis = 0; axis < 3; ++axis) {
      reach[axis][p] = far * far;
      for (size_t k = 0; k < n; ++k) {
        const Rgb& e = palette_[others[k]];
        const int c = axis == 0 ? e.red : (axis == 1 ? e.green : e.blue);
        const int gap = c < first[p] ? first[p] - c : (c > last[p] ? c - last[p] : 0);
        gaps[(axis * kParts + p) * n + k] = gap * gap;
      }
    }
  }
  std::vector<int> nearRedGreen(n);
  // Twice over the cells: first for the longest list, then to fill the slots.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) cells_.resize(kParts * kParts * kParts * slotsPerCell_);
    for (size_t pr = 0; pr < kParts; ++pr) {
      for (size_t pg = 0; pg < kParts; ++pg) {
        const int* gapR = gaps.data() + (0 * kParts + pr) * n;
        const int* gapG = gaps.data() + (1 * kParts + pg) * n;
        for (size_t k = 0; k < n; ++k) nearRedGreen[k] = gapR[k] + gapG[k];
        for (size_t pb = 0; pb < kParts; ++pb) {
          const int bound = reach[0][pr] + reach[1][pg] + reach[2][pb];
          const int* gapB = gaps.data() + (2 * kParts + pb) * n;
          const size_t cube =
              (pr / kPartsPerLevel * 6 + pg / kPartsPerLevel) * 6 + pb / kPartsPerLevel;
          const uint8_t own = cubeIndex_[cube];
          const size_t cell = (pr * kParts + pg) * kParts + pb;
          uint8_t* slots = pass == 1 ? cells_.data() + cell * slotsPerCell_ : nullptr;
          size_t length = 1;
          if (slots) slots[0] = own;
          for (size_t k = 0; k < n; ++k) {
            if (nearRedGreen[k] + gapB[k] > bound) continue;
            if (slots) slots[length] = others[k];
            ++length;
          }
          if (slots) {
            std::fill(slots + length, slots + slotsPerCell_, own);
          } else {
            slotsPerCell_ = std::max(slotsPerCell_, length);
          }
        }
      }
    }
  }
  for (size_t v = 0; v < 256; ++v) {
    slotAt_[0][v] = static_cast<uint32_t>(part[v] * kParts * kParts * slotsPerCell_);
    slotAt_[1][v] = static_cast<uint32_t>(part[v] * kParts * slotsPerCell_);
    slotAt_[2][v] = static_cast<uint32_t>(part[v] * slotsPerCell_);
  }
}

void PaletteLookup::BuildRecords() {
  for (size_t i = 0; i < 256; ++i) {
    paletteLanes_[i] = {palette_[i].blue, palette_[i].green, palette_[i].red, 0};
  }
  if (slotsPerCell_ > kRecordSlots) return;
  const size_t cells = cells_.size() / slotsPerCell_;
  records_.resize(cells * kRecordBytes);
  for (size_t cell = 0; cell < cells; ++cell) {
    // In ascending order, so that the lowest lane of a tie is the lowest index; the padding
    // (copies of the cube colour) goes, and the last entry fills the free lanes.
    // The slots after the first are the other colours in ascending order, then copies of
    // the cube colour (the first): the cube colour goes in its place among the others.
    std::array<uint8_t, kRecordSlots> entries{};
    const uint8_t* slots = cells_.data() + cell * slotsPerCell_;
    const uint8_t own = slots[0];
    size_t count = 0;
    bool placed = false;
    for (size_t k = 1; k < slotsPerCell_ && slots[k] != own; ++k) {
      if (!placed && own < slots[k]) {
        entries[count++] = own;
        placed = true;
      }
      entries[count++] = slots[k];
    }
    if (!placed) entries[count++] = own;
    std::fill(entries.begin() + static_cast<std::ptrdiff_t>(count), entries.end(),
              entries[count - 1]);
    uint8_t* record = records_.data() + cell * kRecordBytes;
    for (size_t k = 0; k < kRecordSlots; ++k) {
      const Rgb& e = palette_[entries[k]];
      record[k] = e.red;
      record[kRecordSlots + k] = e.green;
      record[2 * kRecordSlots + k] = e.blue;
      record[3 * kRecordSlots + k] = entries[k];
    }
  }
  for (size_t axis = 0; axis < 3; ++axis) {
    for (size_t v = 0; v < 256; ++v) {
      recordAt_[axis][v] = static_cast<uint32_t>(slotAt_[axis][v] / slotsPerCell_ * kRecordBytes);
    }
  }
  std::vector<uint8_t>().swap(cells_);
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
