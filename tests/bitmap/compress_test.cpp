/*
 * Checks the scanline compression of bitmap rows, first on hand-built blocks and then through the
 * whole compiler. Each row is cut into groups of eight bytes. A flag byte, highest bit first,
 * marks the bytes that differ from the row above, and only those follow it; the first row is
 * stored in full. A size field, 2 bytes in version 2 and 4 in version 3, stands before the rows
 * and after any prefix such as a colour table. When compression does not apply, the block must
 * stay as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/compiler.h"
#include "bitmap/scanline_compress.h"
#include "support/bmp_fixture.h"

namespace pictavo {
namespace {

// A bitmap of the given rows (each rowBytes long) behind `prefix` bytes of 0xEE.
PalmBitmap Rows(const std::vector<std::vector<uint8_t>>& rows, size_t prefix = 0) {
  PalmBitmap b;
  b.height = static_cast<int32_t>(rows.size());
  // The first row sets the stride, so all rows passed in must have the same length.
  b.rowBytes = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  // At 8 bits per pixel, width and row bytes are the same number.
  b.width = b.rowBytes;
  b.pixelSize = 8;
  b.data.assign(prefix, 0xEE);
  for (const auto& r : rows) b.data.insert(b.data.end(), r.begin(), r.end());
  // The size counts the prefix as well as the rows, so it equals data.size().
  b.dataSize = static_cast<int32_t>(b.data.size());
  return b;
}

std::vector<uint8_t> After(const PalmBitmap& b, size_t offset) {
  return std::vector<uint8_t>(b.data.begin() + static_cast<long>(offset), b.data.end());
}

TEST(CompressScanline, FirstRowAndARepeatedRow) {
  std::vector<uint8_t> row(240);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i);
  PalmBitmap b = Rows({row, row});
  CompressScanline(b, Compression::kIfSmaller, {.headerVersion = 3});
  ASSERT_EQ(b.compressed, 1);
  // 240 bytes make 30 groups. The first row costs 30 * 9 = 270 bytes, and the repeated row costs
  // 30 zero flags. With the 4-byte size field that is 304, less than the 480 bytes given.
  ASSERT_EQ(b.data.size(), 4u + 270u + 30u);
  EXPECT_EQ(b.dataSize, 304);
  EXPECT_EQ(b.data[3], 304 & 0xFF);  // the size field counts itself
  EXPECT_EQ(b.data[4], 0xFF);
  // The row's first byte is 0 and still stored, so the first row is not compared with an imagined
  // row of zeros.
  EXPECT_EQ(b.data[5], 0);
  EXPECT_EQ(b.data[13], 0xFF);  // the second group's flag
  EXPECT_EQ(After(b, 274), std::vector<uint8_t>(30, 0x00));
}

TEST(CompressScanline, ShortLastGroup) {
  std::vector<uint8_t> above(10, 1);
  std::vector<uint8_t> below = above;
  below[9] = 9;
  PalmBitmap b = Rows({above, below});
  CompressScanline(b, Compression::kAlways, {.headerVersion = 2});
  ASSERT_EQ(b.compressed, 1);
  // Row 0: FF + 8 bytes, C0 + 2 bytes; row 1: 00, then 0x40 and the tenth byte.
  const std::vector<uint8_t> row1 = {0x00, 0x40, 9};
  EXPECT_EQ(After(b, 2 + 9 + 3), row1);
  EXPECT_EQ(b.data[2 + 9], 0xC0);
}

TEST(CompressScanline, IfSmallerKeepsTheLargerFormUncompressed) {
  std::vector<uint8_t> a(8), c(8);
  for (int i = 0; i < 8; ++i) {
    // Every byte differs from the one above, the worst case: each 8-byte row grows to 9, and 4 + 9
    // + 9 = 22 exceeds the original 16.
    a[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    c[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
  }
  PalmBitmap b = Rows({a, c});
  const std::vector<uint8_t> before = b.data;
  CompressScanline(b, Compression::kIfSmaller, {.headerVersion = 3});
  EXPECT_EQ(b.compressed, 0);
  EXPECT_EQ(b.data, before);
  CompressScanline(b, Compression::kAlways, {.headerVersion = 3});
  EXPECT_EQ(b.compressed, 1);
  EXPECT_EQ(b.dataSize, 4 + 9 + 9);
}

TEST(CompressScanline, OtherCompressionValuesLeaveTheData) {
  // Two equal rows would shrink from 32 to 4 + 18 + 2 = 24 bytes, so unchanged data shows that
  // these values do not start compression.
  PalmBitmap b = Rows({std::vector<uint8_t>(16, 0), std::vector<uint8_t>(16, 0)});
  const std::vector<uint8_t> before = b.data;
  for (int32_t value : {0, 1, 167, 170}) {
    const auto compression = static_cast<Compression>(value);
    CompressScanline(b, compression, {.headerVersion = 3});
    EXPECT_EQ(b.compressed, 0);
    EXPECT_EQ(b.data, before);
  }
}

TEST(CompressScanline, HeightZeroStaysUncompressed) {
  // There are no rows at all, only a prefix the size of a colour table, 2 + 256 * 4 bytes.
  PalmBitmap b = Rows({}, 1026);
  CompressScanline(b, Compression::kIfSmaller, {.headerVersion = 3, .withColorTable = true});
  EXPECT_EQ(b.compressed, 0);
  EXPECT_EQ(b.data.size(), 1026u);
}

TEST(CompressScanline, VersionTwoSizeFieldKeepsTheLow16Bits) {
  std::vector<std::vector<uint8_t>> rows;
  // Neighbouring rows always differ, even where the value wraps from 255 to 0, so every row takes
  // 270 bytes. The total is 2 + 300 * 270 = 81002, of which the 16-bit field keeps 15466.
  for (int y = 0; y < 300; ++y) rows.push_back(std::vector<uint8_t>(240, static_cast<uint8_t>(y)));
  PalmBitmap b = Rows(rows);
  CompressScanline(b, Compression::kAlways, {.headerVersion = 2});
  ASSERT_EQ(b.compressed, 1);
  ASSERT_GT(b.dataSize, 65535);
  EXPECT_EQ((uint32_t{b.data[0]} << 8) | b.data[1], static_cast<uint32_t>(b.dataSize) & 0xFFFF);
}

TEST(CompressScanline, PrefixIsCopiedAndRowsFollowTheSizeField) {
  PalmBitmap b = Rows({std::vector<uint8_t>(4, 3), std::vector<uint8_t>(4, 3)}, 8);
  // version 2 directInfo
  CompressScanline(b, Compression::kAlways, {.headerVersion = 2, .isDirect = true});
  ASSERT_EQ(b.compressed, 1);
  EXPECT_EQ(std::vector<uint8_t>(b.data.begin(), b.data.begin() + 8),
            std::vector<uint8_t>(8, 0xEE));
  EXPECT_EQ((uint32_t{b.data[8]} << 8) | b.data[9], static_cast<uint32_t>(b.dataSize));
  // Four bytes are flagged in the first row's only group, so the upper four bits are set.
  EXPECT_EQ(b.data[10], 0xF0);
}

// Where the prefix the compressor would reckon is not the one the block holds, compressing
// would shift or overwrite the data: such bitmaps are written uncompressed instead.
struct RefusedCase {
  const char* name;
  const char* extension;
  BitmapKind kind;
  bool withColorTable;
  int32_t density;
};
// Low density and 144 give different header versions, so the refusal is checked with both layouts.
constexpr RefusedCase kRefused[] = {
    {"PnmColourTable", "ppm", BitmapKind::kColor8, true, 144},
    {"PnmColourTableV2", "ppm", BitmapKind::kColor8, true, kDensityLow},
    {"DirectKindWithColourTableV2", "bmp", BitmapKind::kDirect16, true, kDensityLow},
    {"DirectKindWithColourTableV3", "bmp", BitmapKind::kDirect24, true, 144},
    {"GreyKindWithColourTable", "bmp", BitmapKind::kGrey1, true, 144},
};

std::vector<uint8_t> FlatInput(const char* extension) {
  if (std::string(extension) == "ppm") {
    // Both formats describe the same flat 64 by 64 picture, so the outcome depends on the input
    // type and the options, not on the pixels.
    std::string ppm = "P6 64 64 255\n";
    for (int i = 0; i < 64 * 64; ++i) ppm += std::string("\x10\x20\x30", 3);
    return {ppm.begin(), ppm.end()};
  }
  bitmap_test::BmpFixture f;
  f.width = 64;
  f.height = 64;
  f.bitCount = 24;
  f.sample = [](int, int) { return 0x102030u; };
  return bitmap_test::MakeBmp(f);
}

TEST(CompressScanline, RefusedWhereThePrefixWouldBeMisreckoned) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    CompileOptions o;
    o.kind = c.kind;
    o.withColorTable = c.withColorTable;
    o.density = c.density;
    std::vector<uint8_t> plain, asked;
    // The reference is compiled before o.compression is changed. Each later result must match it
    // byte for byte, header included.
    ASSERT_TRUE(CompileBitmap(FlatInput(c.extension), c.extension, o, plain).ok());
    for (Compression compression : {Compression::kIfSmaller, Compression::kAlways}) {
      o.compression = compression;
      asked.clear();
      ASSERT_TRUE(CompileBitmap(FlatInput(c.extension), c.extension, o, asked).ok());
      EXPECT_EQ(asked, plain);  // a flat picture would compress well: it was refused
    }
  }
}

TEST(CompressScanline, FlatPnmWithoutColourTableIsCompressed) {
  CompileOptions o;
  o.compression = Compression::kIfSmaller;
  o.density = 144;
  std::vector<uint8_t> out;
  ASSERT_TRUE(CompileBitmap(FlatInput("ppm"), "ppm", o, out).ok());
  // The same flat ppm as in the refused cases, but without the colour table. This shows that the
  // table, not the format, caused the refusal there.
  EXPECT_EQ(out[6], 0x80);  // compressed, no colour table
}

}  // namespace
}  // namespace pictavo
