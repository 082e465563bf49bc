// Nearest-neighbour scaling for thumbnails: the longer side becomes the size asked for, the
// other keeps the proportions, and every pixel is a copy of a source pixel (no new colours).
#include <gtest/gtest.h>

#include "imaging/ops/scale.h"

namespace pictavo {
namespace {

// Both channels wrap every 16 pixels, so a colour identifies a position only within a 16x16 tile:
// x = 17 gives 16, just as x = 1 does.
Rgb Distinct(int x, int y) {
  return Rgb{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 0x80};
}

// Returns a value, so a failed Create can only be an EXPECT here; gtest's ASSERT macros need a
// void function.
Image Numbered(int w, int h) {
  Image image;
  EXPECT_TRUE(image.Create(w, h, 24));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.SetPixelColour(x, y, Distinct(x, y));
  }
  return image;
}

struct SizeCase {
  // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  int width, height, size;
  int expectedWidth, expectedHeight;
};

// The shorter side is rounded but never falls to zero: 480x1 at 16 gives 1 * 16 / 480 = 0.03,
// which is raised to 1.
constexpr SizeCase kSizes[] = {
    {"square_down", 480, 480, 128, 128, 128},
    {"square_up", 4, 4, 256, 256, 256},
    {"wide_rounds_to_nearest", 160, 90, 100, 100, 56},  // 56.25
    {"tall_rounds_to_nearest", 90, 160, 100, 56, 100},
    {"thin_keeps_one_pixel", 480, 1, 16, 16, 1},
    {"largest", 240, 240, kMaxScaledSide, kMaxScaledSide, kMaxScaledSide},
};

class ScaleSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ScaleSizeTest, LongerSideTakesTheSizeAndEveryPixelIsTheOneUnderItsCentre) {
  const SizeCase& c = GetParam();
  const Image source = Numbered(c.width, c.height);
  Image out;
  ASSERT_TRUE(ImageScaleNearest(source, c.size, out));
  ASSERT_EQ(out.width(), c.expectedWidth);
  ASSERT_EQ(out.height(), c.expectedHeight);
  ASSERT_EQ(out.bitsPerPixel(), 24);
  // Samples a grid to keep large results quick: a height of 256 steps by 6. Below 37 the division
  // gives 0, and the floor of 1 keeps the loop moving.
  for (int y = 0; y < out.height(); y += std::max(1, out.height() / 37)) {
    for (int x = 0; x < out.width(); x += std::max(1, out.width() / 37)) {
      // The centre of the result pixel, in source pixels.
      const double cx = (x + 0.5) * c.width / c.expectedWidth;
      // Each axis uses its own ratio, as rounding makes them differ: for 160x90 at 100, y = 55
      // gives 55.5 * 90 / 56 = 89.2, so source row 89, the last one.
      const double cy = (y + 0.5) * c.height / c.expectedHeight;
      ASSERT_EQ(out.GetPixelColour(x, y),
                source.GetPixelColour(static_cast<int>(cx), static_cast<int>(cy)))
          << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaleSizeTest, ::testing::ValuesIn(kSizes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ScaleTest, EnlargedPixelsAreSharpBlocks) {
  // A 2x2 checker at 6: each source pixel a 3x3 block, nothing blended at the seams.
  Image checker;
  ASSERT_TRUE(checker.Create(2, 2, 24));
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  checker.SetPixelColour(0, 0, black);
  checker.SetPixelColour(1, 0, white);
  checker.SetPixelColour(0, 1, white);
  checker.SetPixelColour(1, 1, black);
  Image out;
  ASSERT_TRUE(ImageScaleNearest(checker, 6, out));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(out.GetPixelColour(x, y), ((x / 3 + y / 3) % 2 == 0) ? black : white)
          << x << "," << y;
    }
  }
}

TEST(ScaleTest, PalettePicturesKeepDepthPaletteAndIndices) {
  Image source;
  ASSERT_TRUE(source.Create(8, 4, 1));
  source.SetPaletteEntry(0, Rgb{255, 255, 255});
  source.SetPaletteEntry(1, Rgb{10, 20, 30});
  source.transparentIndex = 0;
  // Only row 1 is written; the other rows keep the indices Create left.
  for (int x = 0; x < 8; ++x) source.SetPixelIndex(x, 1, x % 2);
  Image out;
  ASSERT_TRUE(ImageScaleNearest(source, 16, out));
  ASSERT_EQ(out.bitsPerPixel(), 1);
  ASSERT_EQ(out.width(), 16);
  ASSERT_EQ(out.height(), 8);
  EXPECT_EQ(out.palette()[1], source.palette()[1]);
  EXPECT_EQ(out.transparentIndex, 0);
  for (int x = 0; x < 16; ++x) {
    // Result rows 2 and 3 both come from source row 1 (2.5 * 4 / 8 = 1.25), while row 4 comes from
    // the unwritten row 2.
    EXPECT_EQ(out.GetPixelIndex(x, 2), (x / 2) % 2) << x;
    EXPECT_EQ(out.GetPixelIndex(x, 3), (x / 2) % 2) << x;
    EXPECT_EQ(out.GetPixelIndex(x, 4), 0) << x;
  }
}

TEST(ScaleTest, RefusesSizesOutOfRangeAndLeavesTheResultAlone) {
  const Image source = Numbered(4, 4);
  // Three pixels wide, unlike the 4x4 source, so a replaced result would show in the width.
  Image out = Numbered(3, 3);
  for (int size : {0, -1, kMaxScaledSide + 1}) {
    const Status s = ImageScaleNearest(source, size, out);
    EXPECT_EQ(s.kind(), StatusKind::kInvalidArgument) << size;
    EXPECT_EQ(out.width(), 3) << size;
  }
  // An empty source is refused even though 16 is an accepted size.
  EXPECT_EQ(ImageScaleNearest(Image(), 16, out).kind(), StatusKind::kInvalidArgument);
}

}  // namespace
}  // namespace pictavo
