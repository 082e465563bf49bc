// Resampling, cropping, borders, gamma, brightness/contrast and line drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "imaging/image.h"
#include "imaging/ops/crop_expand.h"
#include "imaging/ops/draw.h"
#include "imaging/ops/resample.h"
#include "imaging/prepare/adjust.h"
#include "support/photo_like.h"
#include "support/same_picture.h"

namespace pictavo {
namespace {

// Checks the picture operations pixel by pixel against answers worked out separately. Resampling,
// gamma and brightness/contrast are compared with formulas written out here; crops and borders are
// compared with a copy of the input, and lines with hand-worked point sets. The operations change
// the image they are given, so a copy or an expected result has to be taken before the call.
// Several failure tests use such a copy to show that a refused call changed nothing. Pixel rows
// count from the bottom, so expectations stated from the top go through At, which flips the row.
constexpr Rgb kWhite{255, 255, 255};

// A 24-bit picture whose every pixel tells where it is: red and green the column, blue the
// row from the top (all modulo 256 where the picture is larger).
Image Numbered(int width, int height) {
  Image image;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
  // function that returns a value.
  EXPECT_TRUE(image.Create(width, height, 24));
  for (int y = 0; y < height; ++y) {
    const int fromTop = height - 1 - y;
    for (int x = 0; x < width; ++x) {
      // Column 300 becomes red 44, green 1, so columns stay distinct beyond 255. Blue has no high
      // byte: in a picture 300 high, row 256 from the top looks like row 0.
      image.SetPixelColour(x, y,
                           Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8),
                               static_cast<uint8_t>(fromTop)});
    }
  }
  return image;
}

// Reads a pixel with the row counted from the top: in a picture 300 high, fromTop 0 is stored row
// 299.
Rgb At(const Image& image, int x, int fromTop) {
  return image.GetPixelColour(x, image.height() - 1 - fromTop);
}

// --- Resample ---

// The resampling written out literally, one tap at a time, as an oracle.
float KernelLiteral(float t) {
  auto cube = [](float u) { return u > 0.0f ? u * u * u : 0.0f; };
  float sum = cube(t + 2.0f);
  sum = sum - 4.0f * cube(t + 1.0f);
  sum = sum + 6.0f * cube(t);
  sum = sum - 4.0f * cube(t - 1.0f);
  return sum * 0.16666667f;
}

// Returns the colours row by row from stored row 0, so pixel (x, y) is at y * newWidth + x. Each
// one is a weighted sum over a 4 by 4 block of source pixels. The block does not grow when
// shrinking, so a strong reduction skips source pixels.
std::vector<Rgb> ResampleLiteral(const Image& image, int newWidth, int newHeight) {
  // The ratio is rounded to single precision here and widened again below. Keeping it in double
  // could move a sample position slightly and change a truncated result.
  const float xs = static_cast<float>(static_cast<double>(image.width()) / newWidth);
  const float ys = static_cast<float>(static_cast<double>(image.height()) / newHeight);
  std::vector<Rgb> out;
  for (int y = 0; y < newHeight; ++y) {
    for (int x = 0; x < newWidth; ++x) {
      const double sy = y * static_cast<double>(ys) - 0.5;
      // Going from 37 to 16 columns, xs is 2.3125 and x = 0 gives sx = -0.5.
      const double sx = x * static_cast<double>(xs) - 0.5;
      // floor, not a plain cast: -0.5 has to give -1 with fraction 0.5, where a cast would give 0
      // and a negative fraction.
      const int iy = static_cast<int>(std::floor(sy));
      const int ix = static_cast<int>(std::floor(sx));
      const float fy = static_cast<float>(sy - iy);
      const float fx = static_cast<float>(sx - ix);
      float sums[3] = {0, 0, 0};
      for (int m = -1; m <= 2; ++m) {
        for (int n = -1; n <= 2; ++n) {
          const float w =
              KernelLiteral(static_cast<float>(m) - fy) * KernelLiteral(fx - static_cast<float>(n));
          // Taps beyond the border repeat the edge pixel. With ix = -1 the four columns -2, -1, 0
          // and 1 become 0, 0, 0 and 1, so the weights still add up to about one.
          const int row = std::min(std::max(iy + m, 0), image.height() - 1);
          const int col = std::min(std::max(ix + n, 0), image.width() - 1);
          const Rgb c = image.GetPixelColour(col, row);
          sums[0] += static_cast<float>(c.red) * w;
          sums[1] += static_cast<float>(c.green) * w;
          sums[2] += static_cast<float>(c.blue) * w;
        }
      }
      // The sums are truncated, not rounded, so float error just below a whole number lowers the
      // channel by one. The exact comparisons in the tests depend on this.
      out.push_back(Rgb{static_cast<uint8_t>(static_cast<int>(sums[0])),
                        static_cast<uint8_t>(static_cast<int>(sums[1])),
                        static_cast<uint8_t>(static_cast<int>(sums[2]))});
    }
  }
  return out;
}

struct ResampleCase {
  const char* name;
  int width, height, newWidth, newHeight;
};

// The sizes mix growing and shrinking, on both axes or on one. "one_pixel" clamps every tap to the
// same pixel; "to_one_pixel" samples at -0.5 on both axes, so it reads only columns 0 and 1 of
// rows 0 and 1.
constexpr ResampleCase kResampleCases[] = {
    {"down_odd", 37, 23, 16, 9},        {"up_odd", 13, 9, 60, 41}, {"stretch_x", 20, 20, 53, 20},
    {"shrink_y", 20, 50, 20, 7},        {"one_pixel", 1, 1, 5, 3}, {"to_one_pixel", 9, 7, 1, 1},
    {"cover_like_fit", 64, 48, 53, 40},
};

class ResampleTest : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(ResampleTest, MatchesLiteralFormula24Bit) {
  const ResampleCase& c = GetParam();
  Image image = fixtures::MakePhotoLike(c.width, c.height, 3);
  // Computed first, because ImageResample replaces the picture in place.
  const std::vector<Rgb> expected = ResampleLiteral(image, c.newWidth, c.newHeight);
  ASSERT_TRUE(ImageResample(image, c.newWidth, c.newHeight));
  ASSERT_EQ(image.width(), c.newWidth);
  ASSERT_EQ(image.height(), c.newHeight);
  ASSERT_EQ(image.bitsPerPixel(), 24);
  for (int y = 0; y < c.newHeight; ++y) {
    for (int x = 0; x < c.newWidth; ++x) {
      ASSERT_EQ(image.GetPixelColour(x, y),
                expected[static_cast<size_t>(y) * static_cast<size_t>(c.newWidth) +
                         static_cast<size_t>(x)])
          << "pixel " << x << "," << y;
    }
  }
}

// The colours are blended through the palette, then each result is mapped back to an index.
// Blending the indices themselves would give unrelated colours.
TEST_P(ResampleTest, PaletteImageStoresNearestIndexOfPaletteColours) {
  const ResampleCase& c = GetParam();
  Image image;
  ASSERT_TRUE(image.Create(c.width, c.height, 4));
  for (int i = 0; i < 16; ++i) {
    image.SetPaletteEntry(i, Rgb{static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i * 13),
                                 static_cast<uint8_t>((i * 71) & 255)});
  }
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) image.SetPixelIndex(x, y, (x * 3 + y * 5) % 16);
  }
  image.transparentIndex = 7;
  // Keeps the palette as it was before the call, so the expected indices do not depend on what
  // resampling does to the image.
  Image oracle = image;
  const std::vector<Rgb> colours = ResampleLiteral(image, c.newWidth, c.newHeight);
  ASSERT_TRUE(ImageResample(image, c.newWidth, c.newHeight));
  EXPECT_EQ(image.bitsPerPixel(), 4);
  EXPECT_EQ(image.transparentIndex, 7);
  for (int y = 0; y < c.newHeight; ++y) {
    for (int x = 0; x < c.newWidth; ++x) {
      const Rgb colour = colours[static_cast<size_t>(y) * static_cast<size_t>(c.newWidth) +
                                 static_cast<size_t>(x)];
      ASSERT_EQ(image.GetPixelIndex(x, y), oracle.NearestIndex(colour));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResampleTest, ::testing::ValuesIn(kResampleCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The formula would not give this result: at a ratio of 1 the samples fall half a pixel off and
// blend neighbours. An equal size therefore has to leave the pixels alone.
TEST(ResampleEdges, SameSizeSucceedsUnchanged) {
  Image image = fixtures::MakePhotoLike(31, 17);
  const Image before = image;
  ASSERT_TRUE(ImageResample(image, 31, 17));
  EXPECT_TRUE(fixtures::SamePicture(image, before));
}

TEST(ResampleEdges, ZeroOrNegativeSizeFailsAndLeavesImage) {
  const std::pair<int, int> sizes[] = {{0, 10}, {10, 0}, {0, 0}, {-3, 10}};
  for (const auto& [w, h] : sizes) {
    Image image = fixtures::MakePhotoLike(12, 8);
    const Image before = image;
    EXPECT_FALSE(ImageResample(image, w, h)) << w << "x" << h;
    EXPECT_TRUE(fixtures::SamePicture(image, before));
  }
}

TEST(ResampleEdges, EmptyImageFails) {
  Image image;
  EXPECT_FALSE(ImageResample(image, 10, 10));
}

TEST(ResampleEdges, TooLargeToStoreFailsAndLeavesImage) {
  Image image = fixtures::MakePhotoLike(4, 4);
  // 480 by 480000000 is 230.4 billion pixels, far beyond what a 32-bit size can count, so the size
  // check must not wrap round to a small number.
  EXPECT_FALSE(ImageResample(image, 480, 480000000));
  EXPECT_EQ(image.width(), 4);
  EXPECT_EQ(image.height(), 4);
}

// --- Crop ---

struct CropCase {
  const char* name;
  int left, top, right, bottom;
  bool ok;
  int x0, y0, width, height;  // expected rectangle in picture terms
};

// All cases apply to a picture of 480 by 300. Swapped edges are put in order and edges outside are
// pulled to the border; a rectangle with no area left is refused. In "empty_after_clamp" the
// bottom goes from 480 to 300, which equals the top.
constexpr CropCase kCropCases[] = {
    {"whole_by_overshoot", 0, 0, 480, 480, true, 0, 0, 480, 300},
    {"empty_after_clamp", 0, 300, 240, 480, false, 0, 0, 0, 0},
    {"inner", 10, 20, 110, 70, true, 10, 20, 100, 50},
    {"swapped_pairs", 110, 70, 10, 20, true, 10, 20, 100, 50},
    {"negative_clamped", -5, -7, 3, 2, true, 0, 0, 3, 2},
    {"zero_width", 5, 0, 5, 100, false, 0, 0, 0, 0},
    {"right_column", 479, 0, 480, 300, true, 479, 0, 1, 300},
    {"bottom_row", 0, 299, 480, 300, true, 0, 299, 480, 1},
};

class CropTest : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropTest, InPlace) {
  const CropCase& c = GetParam();
  Image image = Numbered(480, 300);
  // Set away from 96 so that the reset to 96 after a successful crop can be seen.
  image.dpiX = image.dpiY = 300;
  const Image before = image;
  const Status s = ImageCrop(image, c.left, c.top, c.right, c.bottom);
  ASSERT_EQ(s.ok(), c.ok);
  if (!c.ok) {
    EXPECT_TRUE(fixtures::SamePicture(image, before));
    return;
  }
  ASSERT_EQ(image.width(), c.width);
  ASSERT_EQ(image.height(), c.height);
  EXPECT_EQ(image.dpiX, 96.0);
  EXPECT_EQ(image.dpiY, 96.0);
  for (int t = 0; t < c.height; ++t) {
    for (int x = 0; x < c.width; ++x) {
      ASSERT_EQ(At(image, x, t), At(before, c.x0 + x, c.y0 + t)) << x << "," << t;
    }
  }
}

// With a destination given, the result goes there and the source stays as it was, whether or not
// the crop succeeds. A refused crop must also leave the destination's old picture in place.
TEST_P(CropTest, IntoDestinationLeavesSource) {
  const CropCase& c = GetParam();
  Image image = Numbered(480, 300);
  const Image before = image;
  Image destination = Numbered(3, 3);
  const Image destinationBefore = destination;
  const Status s = ImageCrop(image, c.left, c.top, c.right, c.bottom, &destination);
  ASSERT_EQ(s.ok(), c.ok);
  EXPECT_TRUE(fixtures::SamePicture(image, before));
  if (!c.ok) {
    EXPECT_TRUE(fixtures::SamePicture(destination, destinationBefore));
    return;
  }
  ASSERT_EQ(destination.width(), c.width);
  ASSERT_EQ(destination.height(), c.height);
  // Two opposite corners are enough to fix the offset here; the in-place test compares every
  // pixel.
  EXPECT_EQ(At(destination, 0, 0), At(before, c.x0, c.y0));
  EXPECT_EQ(At(destination, c.width - 1, c.height - 1),
            At(before, c.x0 + c.width - 1, c.y0 + c.height - 1));
}

INSTANTIATE_TEST_SUITE_P(Rectangles, CropTest, ::testing::ValuesIn(kCropCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Left edge 3 falls inside a byte at 1 and 4 bits per pixel, so whole bytes cannot simply be
// copied: pixels have to be shifted into their new positions. At 8 bits the same edge is
// byte-aligned.
TEST(CropDepths, SubBytePixelsAtUnalignedEdgesKeepPaletteAndTransparency) {
  for (int bpp : {1, 4, 8}) {
    Image image;
    ASSERT_TRUE(image.Create(37, 11, bpp));
    const int colours = 1 << bpp;
    for (int i = 0; i < colours; ++i) {
      image.SetPaletteEntry(i, Rgb{static_cast<uint8_t>(i), 1, 2});
    }
    for (int y = 0; y < 11; ++y) {
      for (int x = 0; x < 37; ++x) image.SetPixelIndex(x, y, (x * 7 + y * 3) % colours);
    }
    image.transparentIndex = 1;
    const Image before = image;
    ASSERT_TRUE(ImageCrop(image, 3, 2, 30, 9)) << bpp;
    ASSERT_EQ(image.bitsPerPixel(), bpp);
    ASSERT_EQ(image.width(), 27);
    ASSERT_EQ(image.height(), 7);
    EXPECT_EQ(image.transparentIndex, 1);
    EXPECT_TRUE(
        std::equal(image.palette().begin(), image.palette().end(), before.palette().begin()));
    for (int t = 0; t < 7; ++t) {
      for (int x = 0; x < 27; ++x) {
        // Both rows are flipped from the top: the crop is 7 high, so t becomes 6 - t, and its
        // first row was row 2 of 11, stored row 10 - 2 = 8.
        ASSERT_EQ(image.GetPixelIndex(x, 6 - t), before.GetPixelIndex(3 + x, 10 - (2 + t)))
            << "bpp " << bpp << " at " << x << "," << t;
      }
    }
  }
}

TEST(CropEdges, EmptyImageFails) {
  Image image;
  EXPECT_FALSE(ImageCrop(image, 0, 0, 1, 1));
}

// --- Expand ---

TEST(Expand, FitBorderPutsPictureTopLeftWithWhiteRightAndBelow) {
  Image image = Numbered(426, 320);
  const Image before = image;
  // The margins are in the order left, top, right, bottom: 426 + 54 and 320 + 160 both give 480.
  ASSERT_TRUE(ImageExpand(image, 0, 0, 54, 160, kWhite));
  ASSERT_EQ(image.width(), 480);
  ASSERT_EQ(image.height(), 480);
  for (int t = 0; t < 480; ++t) {
    for (int x = 0; x < 480; ++x) {
      const Rgb expected = (x < 426 && t < 320) ? At(before, x, t) : kWhite;
      ASSERT_EQ(At(image, x, t), expected) << x << "," << t;
    }
  }
}

TEST(Expand, MarginsOnEverySide) {
  Image image = Numbered(5, 4);
  image.dpiX = image.dpiY = 72;
  const Image before = image;
  const Rgb fill{1, 2, 3};
  // Four different margins, so that mixing up two sides shows: the width is 3 + 5 + 1 = 9 and the
  // height 2 + 4 + 4 = 10.
  ASSERT_TRUE(ImageExpand(image, 3, 2, 1, 4, fill));
  ASSERT_EQ(image.width(), 9);
  ASSERT_EQ(image.height(), 10);
  EXPECT_EQ(image.dpiX, 96.0);
  for (int t = 0; t < 10; ++t) {
    for (int x = 0; x < 9; ++x) {
      const bool inside = x >= 3 && x < 8 && t >= 2 && t < 6;
      ASSERT_EQ(At(image, x, t), inside ? At(before, x - 3, t - 2) : fill) << x << "," << t;
    }
  }
}

TEST(Expand, PaletteImageFillsWithNearestIndex) {
  Image image;
  ASSERT_TRUE(image.Create(3, 3, 4));
  image.SetPaletteEntry(5, kWhite);
  image.SetPaletteEntry(9, kWhite);  // equal distance: the lower index wins
  image.transparentIndex = 2;
  ASSERT_TRUE(ImageExpand(image, 1, 1, 1, 1, Rgb{250, 250, 250}));
  ASSERT_EQ(image.bitsPerPixel(), 4);
  EXPECT_EQ(image.transparentIndex, 2);
  EXPECT_EQ(image.GetPixelIndex(0, 0), 5);
  EXPECT_EQ(image.GetPixelIndex(4, 4), 5);
  // The centre comes from the original picture and keeps its index; only the border gets the fill.
  EXPECT_EQ(image.GetPixelIndex(2, 2), 0);
}

TEST(Expand, NegativeMarginFailsAndLeavesImage) {
  // One negative side at a time, so each margin's own check is exercised.
  const int margins[][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}};
  for (const auto& m : margins) {
    Image image = Numbered(6, 6);
    const Image before = image;
    EXPECT_FALSE(ImageExpand(image, m[0], m[1], m[2], m[3], kWhite));
    EXPECT_TRUE(fixtures::SamePicture(image, before));
  }
}

TEST(Expand, ZeroMarginsKeepPictureAndSetResolution) {
  Image image = Numbered(6, 6);
  image.dpiX = 300;
  const Image before = image;
  ASSERT_TRUE(ImageExpand(image, 0, 0, 0, 0, kWhite));
  // The last argument is false because the resolution differs by design: dpiX goes from 300 to 96
  // even when no margin is added.
  EXPECT_TRUE(fixtures::SamePicture(before, image, false));
  EXPECT_EQ(image.dpiX, 96.0);
}

// --- Gamma, brightness and contrast ---

Image AllValues() {
  Image image;
  EXPECT_TRUE(image.Create(256, 1, 24));
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    image.SetPixelColour(i, 0, Rgb{v, v, v});
  }
  return image;
}

// Works out 255 * (i / 255)^(1 / gamma), truncated and held to 0..255. For i = 100 and gamma 2,
// the root is 10 and k about 15.97, so 159.69 becomes 159. The steps stay in this order because a
// different rounding could change the truncated value: for i = 255 the product may land just under
// 255.
int GammaFormula(int i, float gamma) {
  const double d = 1.0 / static_cast<double>(gamma);
  const double k = 1.0 / (std::pow(255.0, d) * 0.00392156862745098);
  const double v = std::trunc(std::pow(static_cast<double>(i), d) * k);
  return static_cast<int>(std::min(255.0, std::max(0.0, v)));
}

TEST(Gamma, EveryWindowPositionFollowsTheFormula) {
  int positionsWith254 = 0;
  for (int p = 1; p <= 41; ++p) {
    // Positions 1 to 41 give gammas from about 0.029 to 1.98. The value is narrowed to float
    // before use, so the formula and ImageGamma start from the same number.
    const auto gamma = static_cast<float>(p * 0.04878048780487805 - 0.02);
    Image image = AllValues();
    ASSERT_TRUE(ImageGamma(image, gamma));
    for (int i = 0; i < 256; ++i) {
      const Rgb c = image.GetPixelColour(i, 0);
      ASSERT_EQ(c.red, GammaFormula(i, gamma)) << "position " << p << " value " << i;
      ASSERT_EQ(c.green, c.red);
      ASSERT_EQ(c.blue, c.red);
    }
    EXPECT_EQ(image.GetPixelColour(0, 0).red, 0);
    if (image.GetPixelColour(255, 0).red == 254) ++positionsWith254;
  }
  // The formula's rounding gives 254 for white at some positions; it stays so.
  EXPECT_GT(positionsWith254, 0);
}

// A palette picture is changed through its colour table alone, so the pixel keeps index 3 while
// that entry's channels each follow the formula.
TEST(Gamma, PaletteImageChangesPaletteNotPixels) {
  Image image;
  ASSERT_TRUE(image.Create(2, 1, 8));
  image.SetPaletteEntry(3, Rgb{100, 150, 200});
  image.SetPixelIndex(1, 0, 3);
  ASSERT_TRUE(ImageGamma(image, 2.0f));
  EXPECT_EQ(image.GetPixelIndex(1, 0), 3);
  EXPECT_EQ(image.palette()[3].red, GammaFormula(100, 2.0f));
  EXPECT_EQ(image.palette()[3].green, GammaFormula(150, 2.0f));
  EXPECT_EQ(image.palette()[3].blue, GammaFormula(200, 2.0f));
}

TEST(Gamma, EmptyImageFails) {
  Image image;
  EXPECT_FALSE(ImageGamma(image, 1.0f));
  // The brightness and contrast call is checked here too: neutral settings do not make an empty
  // image succeed.
  EXPECT_FALSE(ImageBrightnessContrast(image, 0, 0));
}

struct BrightnessContrastCase {
  const char* name;
  int32_t brightness;
  int32_t contrast;
};

constexpr BrightnessContrastCase kBrightnessContrastCases[] = {
    {"neutral", 0, 0},         {"flat", 0, -100},         {"flat_bright", 200, -100},
    {"flat_dark", -300, -100}, {"start_plus_one", 12, 5}, {"extremes", -248, -97},
    {"high", 249, 98},
};

class BrightnessContrastTest : public ::testing::TestWithParam<BrightnessContrastCase> {};

TEST_P(BrightnessContrastTest, FollowsSinglePrecisionHundredth) {
  const auto& c = GetParam();
  Image image = AllValues();
  ASSERT_TRUE(ImageBrightnessContrast(image, c.brightness, c.contrast));
  // 0.01f is slightly less than 0.01, and widening it keeps that error. At contrast 0 the factor
  // is therefore just under 1, which decides the truncated results.
  const double f = (c.contrast + 100) * static_cast<double>(0.01f);
  for (int k = 0; k < 256; ++k) {
    // Contrast scales the distance from 128 and brightness is added afterwards. With brightness
    // 249 and contrast 98, k = 0 gives about -253.44 + 377 = 123.56, so 123.
    const double v = std::trunc((k - 128) * f + c.brightness + 128);
    const int expected = static_cast<int>(std::min(255.0, std::max(0.0, v)));
    ASSERT_EQ(image.GetPixelColour(k, 0).red, expected) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, BrightnessContrastTest,
                         ::testing::ValuesIn(kBrightnessContrastCases),
                         [](const auto& row) { return std::string(row.param.name); });

// With a factor just under 1, values move slightly towards 128 before truncation: 200 becomes
// 199.999998 and drops to 199, while 100 becomes 100.0000006 and stays 100. The middle value 128
// has distance zero and is exact.
TEST(BrightnessContrast, NeutralKeepsLowHalfAndLowersHighHalfByOne) {
  Image image = AllValues();
  ASSERT_TRUE(ImageBrightnessContrast(image, 0, 0));
  for (int k = 0; k < 256; ++k) {
    ASSERT_EQ(image.GetPixelColour(k, 0).red, k <= 128 ? k : k - 1) << k;
  }
}

// Contrast -100 makes the factor zero, so each input gives the same output: brightness 100 gives
// 228, and 500 gives 628, held to 255.
TEST(BrightnessContrast, FlatContrastGivesBrightnessPlus128Clamped) {
  const std::pair<int32_t, int> cases[] = {{0, 128},   {100, 228}, {127, 255},
                                           {500, 255}, {-128, 0},  {-1000, 0}};
  for (const auto& [brightness, expected] : cases) {
    Image image = AllValues();
    ASSERT_TRUE(ImageBrightnessContrast(image, brightness, -100));
    for (int k = 0; k < 256; ++k) ASSERT_EQ(image.GetPixelColour(k, 0).blue, expected);
  }
}

// --- Lines ---

using Points = std::set<std::pair<int, int>>;

// Draws one white line on a fresh picture and collects the white pixels. Note the argument order,
// both x values before both y values, as in ImageDrawLine. The set ignores drawing order, so only
// the pixels covered are compared.
Points LinePoints(int width, int height, int x0, int x1, int y0, int y1) {
  Image image;
  EXPECT_TRUE(image.Create(width, height, 24));
  ImageDrawLine(image, x0, x1, y0, y1, kWhite);
  Points points;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (image.GetPixelColour(x, y) == kWhite) points.insert({x, y});
    }
  }
  return points;
}

TEST(DrawLine, HorizontalSetsEveryPixelOfTheRow) {
  const Points points = LinePoints(480, 480, 320, 479, 5, 5);
  // Both end points belong to the line: 320 to 479 is 160 pixels.
  ASSERT_EQ(points.size(), 160u);
  EXPECT_EQ(*points.begin(), std::make_pair(320, 5));
  EXPECT_EQ(*points.rbegin(), std::make_pair(479, 5));
}

TEST(DrawLine, OutsideThePictureSetsNothing) {
  EXPECT_TRUE(LinePoints(480, 300, 0, 479, 400, 400).empty());
  EXPECT_TRUE(LinePoints(10, 10, -20, -5, 3, 3).empty());
}

// The part inside keeps its place: of columns -5 to 4, the five from 0 to 4 are drawn.
TEST(DrawLine, PartlyOutsideIsClipped) {
  const Points points = LinePoints(10, 10, -5, 4, 2, 2);
  EXPECT_EQ(points, (Points{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}));
}

TEST(DrawLine, AccumulatorStartsAtHalfTheLongerDistance) {
  // Longer distance 7 (y), shorter 2 (x): the accumulator runs 3, 5, 7->0, 2, 4, 6, 8->1.
  EXPECT_EQ(LinePoints(10, 10, 0, 2, 0, 7),
            (Points{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}}));
  // Mirrored: from the far end back.
  EXPECT_EQ(LinePoints(10, 10, 2, 0, 7, 0),
            (Points{{2, 7}, {2, 6}, {1, 5}, {1, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}}));
  // Along x: 5 long, 1 short: 2, 3, 4, 5->0, ...
  EXPECT_EQ(LinePoints(10, 10, 0, 5, 0, 1),
            (Points{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}}));
  // With equal distances the accumulator starts at 1 and reaches the limit of 3 at every step (1 +
  // 3 = 4, back to 1), so both coordinates move together.
  EXPECT_EQ(LinePoints(10, 10, 0, 3, 0, 3), (Points{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  // A line of no length still sets its single point.
  EXPECT_EQ(LinePoints(10, 10, 4, 4, 6, 6), (Points{{4, 6}}));
}

TEST(DrawLine, PaletteImageGetsNearestIndex) {
  Image image;
  ASSERT_TRUE(image.Create(4, 2, 8));
  image.SetPaletteEntry(0, Rgb{0, 0, 0});
  image.SetPaletteEntry(17, Rgb{250, 250, 250});
  ImageDrawLine(image, 0, 3, 1, 1, kWhite);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(image.GetPixelIndex(x, 1), 17);
    EXPECT_EQ(image.GetPixelIndex(x, 0), 0);
  }
}

// The draw call's result is not looked at here, so the check is that it returns and leaves the
// image without a picture.
TEST(DrawLine, EmptyImageIsLeftAlone) {
  Image image;
  ImageDrawLine(image, 0, 10, 0, 10, kWhite);
  EXPECT_FALSE(image.IsValid());
}

}  // namespace
}  // namespace pictavo
