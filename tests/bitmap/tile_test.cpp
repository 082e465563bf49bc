// The generation job's configuration: a 240x240 8-bit tile with the Palm palette, kind '='
// with its own colour table, compression if smaller, density 144, through the file entry.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap/compiler.h"
#include "imaging/prepare/palm_palette.h"
#include "prc/generate.h"
#include "support/bmp_fixture.h"

namespace pictavo {
namespace {

using bitmap_test::MakePalmTileBmp;

constexpr int kTile = 240;

std::vector<uint8_t> CompileTile(const std::vector<uint8_t>& bmp) {
  bitmap_test::ScratchDir dir;
  bitmap_test::WriteBytes(dir.File("tmp.bmp"), bmp);
  const Status s =
      CompileBitmapFile(dir.File("tmp.bmp"), dir.File("tmp.bin"), TileCompileOptions());
  EXPECT_TRUE(s.ok()) << s.reason();
  return bitmap_test::ReadBytes(dir.File("tmp.bin"));
}

uint8_t DiagonalIndex(int x, int y) { return static_cast<uint8_t>((x + y) % 256); }

TEST(GenerationTile, EveryByteDiffersFromTheOneAboveSoItStaysUncompressed) {
  const std::vector<uint8_t> out = CompileTile(MakePalmTileBmp(kTile, kTile, DiagonalIndex));
  ASSERT_EQ(out.size(), 58652u);
  const std::vector<uint8_t> head = {0x00, 0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x40, 0x00, 0x08,
                                     0x03, 0x18, 0x00, 0x00, 0x00, 0x00, 0x90, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 26), head);
  // Colour table: the tile's palette in index order.
  const auto& palm = PalmSystemPalette();
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = &out[26 + 4 * static_cast<size_t>(i)];
    EXPECT_EQ(e[0], i);
    EXPECT_EQ((Rgb{e[1], e[2], e[3]}), palm[static_cast<size_t>(i)]) << "entry " << i;
  }
  // Rows top first, the tile's own indices.
  for (int y = 0; y < kTile; y += 37) {
    for (int x = 0; x < kTile; x += 13) {
      EXPECT_EQ(out[1050 + static_cast<size_t>(y) * kTile + static_cast<size_t>(x)],
                DiagonalIndex(x, y));
    }
  }
  EXPECT_EQ(out[58650], 0);
  EXPECT_EQ(out[58651], 0);
}

TEST(GenerationTile, FlatTileIsCompressedToABlockOf8470Bytes) {
  const std::vector<uint8_t> out =
      CompileTile(MakePalmTileBmp(kTile, kTile, [](int, int) { return uint8_t{17}; }));
  // Flags: compressed and hasColorTable.
  ASSERT_GE(out.size(), 24u + 8470u);
  EXPECT_EQ(out[6], 0xC0);
  EXPECT_EQ(out[7], 0x00);
  // Size field at 1050: colour table, size field and rows together.
  const uint32_t size = (uint32_t{out[1050]} << 24) | (uint32_t{out[1051]} << 16) |
                        (uint32_t{out[1052]} << 8) | out[1053];
  EXPECT_EQ(size, 8470u);
  EXPECT_EQ(out.size(), 24u + 8472u);  // padded to a multiple of 4
  // First row: 30 groups of 0xFF then 8 bytes; every later row 30 zero flag bytes.
  EXPECT_EQ(out[1054], 0xFF);
  EXPECT_EQ(out[1055], 17);
  EXPECT_EQ(out[1054 + 270], 0x00);
  EXPECT_EQ(out[1054 + 270 + 30 * 239 - 1], 0x00);
}

}  // namespace
}  // namespace pictavo
