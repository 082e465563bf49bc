/*
 * Lays out the 256-entry palette at compile time and hands out one shared constant table. Order
 * matters as much as colour, since a reduced pixel stores an index; the assertions pin the ends of
 * the runs, so a reordered loop fails the build.
 */
#include "imaging/prepare/palm_palette.h"

namespace pictavo {
namespace {

constexpr std::array<Rgb, kPalmPaletteSize> BuildPalette() {
  constexpr uint8_t kLevels[6] = {0xFF, 0xCC, 0x99, 0x66, 0x33, 0x00};
  constexpr uint8_t kGreys[10] = {0x11, 0x22, 0x44, 0x55, 0x77, 0x88, 0xAA, 0xBB, 0xDD, 0xEE};
  std::array<Rgb, kPalmPaletteSize> p{};
  int i = 0;
  // 0-107: blue FF, CC, 99; 108-214: blue 66, 33, 00 without the final black.
  for (int half = 0; half < 2; ++half) {
    for (uint8_t red : kLevels) {
      for (int b = 0; b < 3; ++b) {
        // Blue changes more slowly than green, so in the first half the index is 18 * red step + 6
        // * blue step + green step: CC, FF, FF is 18.
        const uint8_t blue = kLevels[half * 3 + b];
        for (uint8_t green : kLevels) {
          // Black comes from the zeroed tail, at 230; keeping it here would shift each later entry
          // by one.
          if (half == 1 && red == 0 && blue == 0 && green == 0) continue;
          p[static_cast<size_t>(i++)] = Rgb{red, green, blue};
        }
      }
    }
  }
  // Indices 215-224: the multiples of 0x11 that the cube's levels lack, so none repeats a cube
  // colour.
  for (uint8_t g : kGreys) p[static_cast<size_t>(i++)] = Rgb{g, g, g};
  p[static_cast<size_t>(i++)] = Rgb{0xC0, 0xC0, 0xC0};
  p[static_cast<size_t>(i++)] = Rgb{0x80, 0x00, 0x00};
  p[static_cast<size_t>(i++)] = Rgb{0x80, 0x00, 0x80};
  p[static_cast<size_t>(i++)] = Rgb{0x00, 0x80, 0x00};
  p[static_cast<size_t>(i++)] = Rgb{0x00, 0x80, 0x80};
  // 230-255 stay black.
  return p;
}

constexpr std::array<Rgb, kPalmPaletteSize> kPalette = BuildPalette();
static_assert(kPalette[0] == Rgb{0xFF, 0xFF, 0xFF});
static_assert(kPalette[1] == Rgb{0xFF, 0xCC, 0xFF});
static_assert(kPalette[6] == Rgb{0xFF, 0xFF, 0xCC});
static_assert(kPalette[18] == Rgb{0xCC, 0xFF, 0xFF});
static_assert(kPalette[107] == Rgb{0x00, 0x00, 0x99});
static_assert(kPalette[108] == Rgb{0xFF, 0xFF, 0x66});
static_assert(kPalette[214] == Rgb{0x00, 0x33, 0x00});
static_assert(kPalette[215] == Rgb{0x11, 0x11, 0x11});
static_assert(kPalette[229] == Rgb{0x00, 0x80, 0x80});
static_assert(kPalette[230] == Rgb{0x00, 0x00, 0x00});

}  // namespace

const std::array<Rgb, kPalmPaletteSize>& PalmSystemPalette() { return kPalette; }

}  // namespace pictavo
