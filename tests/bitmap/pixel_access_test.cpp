/*
 * Pins down how the BMP readers take single pixels out of a file, how the Palm writers put them
 * into packed rows, and how RowBytesFor rounds a row's length. OneRow builds a tiny file in memory
 * together with the source description the readers work from. The table-driven tests then call
 * each reader or writer and compare the sample or the stored bytes. The writers are given a zeroed
 * buffer, since the expected bytes also cover pixels that were not written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bitmap/palm_bitmap.h"
#include "bitmap/pixel_access.h"

namespace pictavo {
namespace {

struct RowBytesCase {
  int width, bits, align;
  int64_t expected;
};
// 3 pixels at 24 bits are 72 bits: rounded to 32-bit units that is 96 bits or 12 bytes, to 16-bit
// units 80 bits or 10 bytes.
constexpr RowBytesCase kRowBytesCases[] = {
    {240, 8, 32, 240}, {240, 8, 16, 240}, {17, 1, 32, 4},  {17, 1, 16, 4},
    {9, 1, 32, 4},     {9, 1, 16, 2},     {3, 24, 32, 12}, {3, 24, 16, 10},
    {5, 2, 16, 2},     {1, 32, 16, 4},    {0, 8, 16, 0},
};

TEST(RowBytes, RoundsTheRowsBitLengthUp) {
  for (const auto& c : kRowBytesCases) {
    EXPECT_EQ(RowBytesFor(c.width, c.bits, c.align), c.expected)
        << c.width << " pixels at " << c.bits << " bits, align " << c.align;
  }
}

// A one-row BMP pixel array holding the given bytes, behind a 40-byte info header whose
// palette entry i is (red i*3, green i*5, blue i*7).
struct PixelArray {
  std::vector<uint8_t> file;
  BmpPixelSource source;
};
PixelArray OneRow(int width, const std::vector<uint8_t>& row) {
  PixelArray a;
  a.file.assign(54, 0);
  for (int i = 0; i < 16; ++i) {
    a.file.push_back(static_cast<uint8_t>(i * 7));
    a.file.push_back(static_cast<uint8_t>(i * 5));
    a.file.push_back(static_cast<uint8_t>(i * 3));
    a.file.push_back(0);
  }
  const size_t pixels = a.file.size();
  a.file.insert(a.file.end(), row.begin(), row.end());
  // source views the storage of a.file, so this comes after the last insert, which could move the
  // bytes. Returning a keeps that storage, but a copy of a PixelArray would still view the
  // original's.
  a.source = {a.file, 14, pixels, width, 32};
  return a;
}

struct ReaderCase {
  const char* name;
  BmpPixelReader reader;
  std::vector<uint8_t> row;
  int x;
  int32_t index;
  BmpSample sample;
};

// The 5-bit cases fix how a channel widens: 31 gives 255, 16 gives 128 and 1 gives 9, which fits v
// << 3 | (v & 7). Repeating the top bits instead would give 132 and 8 for the last two. Index -1
// stands for a direct colour.
TEST(BmpPixelReaders, SamplesAndExpansion) {
  const ReaderCase cases[] = {
      {"1bit", ReadBmpPixel1, {0b01000000, 0, 0, 0}, 1, 1, {0, 3, 5, 7}},
      {"4bitHigh", ReadBmpPixel4, {0xA3, 0, 0, 0}, 0, 10, {0, 30, 50, 70}},
      {"4bitLow", ReadBmpPixel4, {0xA3, 0, 0, 0}, 1, 3, {0, 9, 15, 21}},
      {"8bit", ReadBmpPixel8, {0, 0, 2, 0}, 2, 2, {0, 6, 10, 14}},
      {"555White", ReadBmpPixel555, {0xFF, 0x7F, 0, 0}, 0, -1, {0, 255, 255, 255}},
      {"555Mid", ReadBmpPixel555, {0x10, 0x42, 0, 0}, 0, -1, {0, 128, 128, 128}},
      {"555One", ReadBmpPixel555, {0x21, 0x04, 0, 0}, 0, -1, {0, 9, 9, 9}},
      {"565Red", ReadBmpPixel565, {0x00, 0xF8, 0, 0}, 0, -1, {0, 255, 0, 0}},
      {"565GreenMid", ReadBmpPixel565, {0x00, 0x04, 0, 0}, 0, -1, {0, 0, 128, 0}},
      {"24bit", ReadBmpPixel24, {1, 2, 3, 4, 5, 6, 0, 0}, 1, -1, {0, 6, 5, 4}},
      {"32bit", ReadBmpPixel32, {10, 20, 30, 40}, 0, -1, {40, 30, 20, 10}},
  };
  for (const auto& c : cases) {
    const PixelArray a = OneRow(2, c.row);
    BmpSample s;
    EXPECT_EQ(c.reader(a.source, c.x, 0, s), c.index) << c.name;
    EXPECT_EQ(s.alpha, c.sample.alpha) << c.name;
    EXPECT_EQ(s.red, c.sample.red) << c.name;
    EXPECT_EQ(s.green, c.sample.green) << c.name;
    EXPECT_EQ(s.blue, c.sample.blue) << c.name;
  }
}

TEST(BmpPixelReaders, PaletteEntryBeyondTheFileReadsBlack) {
  PixelArray a = OneRow(1, {200, 0, 0, 0});  // entry 200 would lie far past the file's end
  a.source.file = std::span<const uint8_t>(a.file).first(a.file.size());
  // Starts at 1 so that black has to be written, not merely left in place. Entry 200 would begin
  // at 54 + 800 in a file of 122 bytes.
  BmpSample s{1, 1, 1, 1};
  EXPECT_EQ(ReadBmpPixel8(a.source, 0, 0, s), 200);
  EXPECT_EQ(s.red, 0);
  EXPECT_EQ(s.green, 0);
  EXPECT_EQ(s.blue, 0);
}

struct WriterCase {
  const char* name;
  PixelWriter writer;
  int width, x;
  uint32_t value;
  std::vector<uint8_t> expected;  // the first row
};

TEST(PixelWriters, StoreAtTheirPlace) {
  // Surplus high bits of value are dropped: 0x1FE at 8 bits stores 0xFE, and the 32-bit case loses
  // its top byte 0x28 and ends in zero. At 2 bits, x = 5 is the second pixel of byte 1, bits 5 and
  // 4.
  const WriterCase cases[] = {
      {"1bit", WritePixel1, 9, 8, 1, {0x00, 0x80}},
      {"2bitMask30", WritePixel2, 8, 5, 3, {0x00, 0x30}},
      {"4bitEven", WritePixel4, 4, 2, 0xB, {0x00, 0xB0}},
      {"4bitOdd", WritePixel4, 4, 3, 0xB, {0x00, 0x0B}},
      {"8bit", WritePixel8, 2, 1, 0x1FE, {0x00, 0xFE}},
      {"16bitHighFirst", WritePixel16, 1, 0, 0xFC00, {0xFC, 0x00}},
      {"24bitRgb", WritePixel24, 1, 0, 0x0A141E, {0x0A, 0x14, 0x1E, 0x00}},
      {"32bitRgbThenZero", WritePixel32, 1, 0, 0x281E140A, {0x1E, 0x14, 0x0A, 0x00}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> rows(64, 0);
    c.writer(rows, c.width, 16, c.x, 0, c.value);
    EXPECT_EQ(
        std::vector<uint8_t>(rows.begin(), rows.begin() + static_cast<long>(c.expected.size())),
        c.expected)
        << c.name;
  }
}

TEST(PixelWriters, SecondRowStartsAtEvenRowBytes) {
  std::vector<uint8_t> rows(8, 0);
  WritePixel1(rows, 9, 16, 0, 1, 1);  // 9 pixels at 1 bit: rows of 2 bytes
  EXPECT_EQ(rows[2], 0x80);
  WritePixel2(rows, 5, 16, 4, 1, 2);  // 5 pixels at 2 bits: rows of 2 bytes, x=4 in byte 1
  EXPECT_EQ(rows[3], 0x80);
}

}  // namespace
}  // namespace pictavo
