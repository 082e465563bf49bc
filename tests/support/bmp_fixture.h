// Hand-built Windows BMP files for the bitmap compiler's tests and benchmarks, and a
// scratch folder for the file-based entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace pictavo::bitmap_test {

struct BmpFixture {
  int32_t width = 4;
  int32_t height = 4;  // negative: top-down
  uint16_t bitCount = 8;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  uint32_t infoSize = 40;
  std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue; stored blue first
  std::vector<uint32_t> masks;                  // written right behind the palette
  // The raw sample of pixel (x, y), y from the top: an index (1/4/8 bits), the 16-bit word,
  // 0xRRGGBB (24 bits) or 0xAARRGGBB (32 bits).
  std::function<uint32_t(int x, int y)> sample = [](int, int) { return 0u; };
};

// Rows bottom-up and padded to 4 bytes, as Windows stores them.
std::vector<uint8_t> MakeBmp(const BmpFixture& fixture);

// The same as an RLE8 (bitCount 8) or RLE4 (bitCount 4) BMP, bottom-up, every row as runs
// of equal indices: the compression field is set from bitCount.
std::vector<uint8_t> MakeRleBmp(BmpFixture fixture);

// A 8-bit BMP with the 256-entry Palm system palette, as the generation job saves a tile.
std::vector<uint8_t> MakePalmTileBmp(int32_t width, int32_t height,
                                     const std::function<uint8_t(int x, int y)>& index);

// A photo-like tile: smooth gradients with grain, so that few bytes repeat the byte above.
std::vector<uint8_t> MakePhotoTileBmp(int32_t width, int32_t height);

using ScratchDir = fixtures::TempDir;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace pictavo::bitmap_test
