// Drawing a picture into a screen buffer: pixel picking when scaled, clipping and the
// transparency blend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "imaging/ops/draw.h"

namespace pictavo {
namespace {

// The buffer holds three bytes per pixel, red first, rows from the top with no padding between
// them. Filling it with one known background lets a test tell a pixel that was drawn from one left
// alone.
ScreenBuffer Screen(int width, int height, Rgb background) {
  ScreenBuffer screen;
  screen.width = width;
  screen.height = height;
  screen.rgb.resize(3 * static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < screen.rgb.size(); i += 3) {
    screen.rgb[i] = background.red;
    screen.rgb[i + 1] = background.green;
    screen.rgb[i + 2] = background.blue;
  }
  return screen;
}

// Reads with the same layout as Screen: on a 4 wide buffer, x 2 and y 1 start at byte 3 * (1 * 4 +
// 2) = 18. Coordinates aren't checked, so callers must stay inside the buffer.
Rgb ScreenAt(const ScreenBuffer& screen, int x, int y) {
  const size_t i =
      3 * (static_cast<size_t>(y) * static_cast<size_t>(screen.width) + static_cast<size_t>(x));
  return Rgb{screen.rgb[i], screen.rgb[i + 1], screen.rgb[i + 2]};
}

// Column x in red/green, row from the top in blue/the low bits of green: every pixel of
// pictures up to 4096 wide and 1024 high is distinct.
Rgb Code(int x, int fromTop) {
  // Code(300, 260) gives red 300 & 255 = 44, green 1 | (1 << 4) = 17 and blue 260 & 255 = 4, so a
  // wrong colour in a failure can be read back as the column and row that were picked.
  return Rgb{static_cast<uint8_t>(x & 255),
             static_cast<uint8_t>(((x >> 8) & 15) | ((fromTop >> 8) << 4)),
             static_cast<uint8_t>(fromTop & 255)};
}

// Image rows count from the bottom and Code's from the top, hence the height - 1 - y. A Create
// failure is only an EXPECT here, because ASSERT macros can't be used in a function that returns a
// value.
Image Coded(int width, int height) {
  Image image;
  EXPECT_TRUE(image.Create(width, height, 24));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.SetPixelColour(x, y, Code(x, height - 1 - y));
  }
  return image;
}

// The picture's own size, then the size it is drawn at.
struct ScaleCase {
  const char* name;
  int imageWidth, imageHeight, width, height;
};

constexpr ScaleCase kScaleCases[] = {
    {"unscaled", 37, 23, 37, 23},
    {"wide_into_square", 640, 480, 480, 480},
    {"tall_into_square", 480, 640, 480, 480},
    {"double", 120, 90, 240, 180},
    {"shrink_odd", 301, 203, 97, 61},
    {"stretch_one_axis", 50, 50, 50, 173},
};

class DrawScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(DrawScaleTest, PicksColumnByFloorAndRowByCeil) {
  const ScaleCase& c = GetParam();
  Image image = Coded(c.imageWidth, c.imageHeight);
  // Drawing at (2, 1) leaves a margin of two columns on either side, one row above and two below,
  // where stray writes would show.
  ScreenBuffer screen = Screen(c.width + 4, c.height + 3, Rgb{1, 2, 3});
  ASSERT_TRUE(ImageDrawToScreen(image, screen, 2, 1, c.width, c.height));
  // The quotients stay in float: a double could land on the other side of a whole number and pick
  // a neighbouring column or row.
  const float qx = static_cast<float>(c.imageWidth) / static_cast<float>(c.width);
  const float qy = static_cast<float>(c.imageHeight) / static_cast<float>(c.height);
  for (int t = 0; t < c.height; ++t) {
    for (int s = 0; s < c.width; ++s) {
      // Columns take the first source pixel and rows the last one that the step covers. For
      // shrink_odd, s = 1 gives floor(3.10) = 3, while t = 0 gives ceil(3.33) - 1 = 3, not 0. The
      // min holds the last row inside the picture should rounding push the product just above
      // imageHeight.
      const int column = static_cast<int>(std::floor(static_cast<float>(s) * qx));
      const int row = std::min(static_cast<int>(std::ceil(static_cast<float>(t + 1) * qy)) - 1,
                               c.imageHeight - 1);
      ASSERT_EQ(ScreenAt(screen, 2 + s, 1 + t), Code(column, row)) << s << "," << t;
    }
  }
  // Nothing outside the destination rectangle.
  EXPECT_EQ(ScreenAt(screen, 0, 0), (Rgb{1, 2, 3}));
  // The rectangle ends at column c.width + 1 and row c.height, so these points lie just left of
  // its last row, just past its bottom right corner, and in the top right margin.
  EXPECT_EQ(ScreenAt(screen, 1, c.height), (Rgb{1, 2, 3}));
  EXPECT_EQ(ScreenAt(screen, c.width + 2, c.height + 1), (Rgb{1, 2, 3}));
  EXPECT_EQ(ScreenAt(screen, c.width + 3, 0), (Rgb{1, 2, 3}));
}

// GoogleTest accepts only unique names of letters, digits and underscores here.
INSTANTIATE_TEST_SUITE_P(Sizes, DrawScaleTest, ::testing::ValuesIn(kScaleCases),
                         [](const auto& row) { return std::string(row.param.name); });

// As a float, 640 / 480 lies slightly above 4/3, so s = 3 reaches column 4; the next smaller float
// would floor to 3.
TEST(DrawToScreen, WidePictureInSquareUsesSinglePrecisionQuotient) {
  Image image = Coded(640, 480);
  ScreenBuffer screen = Screen(480, 480, Rgb{});
  ASSERT_TRUE(ImageDrawToScreen(image, screen, 0, 0, 480, 480));
  for (int s = 0; s < 480; ++s) {
    const int column = static_cast<int>(std::floor(static_cast<float>(s) * 1.3333334f));
    ASSERT_EQ(ScreenAt(screen, s, 0), Code(column, 0)) << s;
    ASSERT_EQ(ScreenAt(screen, s, 479), Code(column, 479)) << s;
  }
  // Screen column 7 shows floor(9.33) = 9, and the unscaled height leaves every row in its place.
  for (int t = 0; t < 480; ++t) ASSERT_EQ(ScreenAt(screen, 7, t), Code(9, t)) << t;
}

TEST(DrawToScreen, NegativeSizeMeansOwnSize) {
  Image image = Coded(5, 4);
  ScreenBuffer screen = Screen(8, 8, Rgb{});
  // The 5x4 picture covers columns 1 to 5 and rows 2 to 5, so (5, 5) is its last pixel and (6, 5)
  // stays black.
  ASSERT_TRUE(ImageDrawToScreen(image, screen, 1, 2, -1, -1));
  EXPECT_EQ(ScreenAt(screen, 1, 2), Code(0, 0));
  EXPECT_EQ(ScreenAt(screen, 5, 5), Code(4, 3));
  EXPECT_EQ(ScreenAt(screen, 6, 5), (Rgb{}));
}

TEST(DrawToScreen, OnlyInsideClipAndScreen) {
  Image image = Coded(20, 20);
  const Rgb background{9, 9, 9};
  ScreenBuffer screen = Screen(16, 16, background);
  // Partly off the screen to the left and top, clipped to a box inside.
  ASSERT_TRUE(ImageDrawToScreen(image, screen, -4, -3, 20, 20, ClipRect{2, 1, 10, 12}));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The clip's right and bottom edges are exclusive. Clipping must not shift the picture: the
      // first visible pixel, (2, 1), is still source column 6, row 4.
      const bool inside = x >= 2 && x < 10 && y >= 1 && y < 12;
      ASSERT_EQ(ScreenAt(screen, x, y), inside ? Code(x + 4, y + 3) : background) << x << "," << y;
    }
  }
  // Entirely outside: succeeds, draws nothing.
  ScreenBuffer untouched = Screen(4, 4, background);
  EXPECT_TRUE(ImageDrawToScreen(image, untouched, 100, 100, 20, 20));
  EXPECT_EQ(ScreenAt(untouched, 3, 3), background);
}

TEST(DrawToScreen, FailsWithoutDrawing) {
  const Rgb background{4, 5, 6};
  Image empty;
  ScreenBuffer screen = Screen(4, 4, background);
  EXPECT_FALSE(ImageDrawToScreen(empty, screen, 0, 0, 4, 4));
  Image image = Coded(4, 4);
  // Zero is refused, unlike a negative size, which stands for the picture's own.
  EXPECT_FALSE(ImageDrawToScreen(image, screen, 0, 0, 0, 4));
  EXPECT_FALSE(ImageDrawToScreen(image, screen, 0, 0, 4, 0));
  ScreenBuffer broken = Screen(4, 4, background);
  // A 4x4 screen needs 48 bytes.
  broken.rgb.resize(10);  // smaller than its size says
  EXPECT_FALSE(ImageDrawToScreen(image, broken, 0, 0, 4, 4));
  EXPECT_EQ(ScreenAt(screen, 0, 0), background);
}

// A 4x1 palette picture with one pixel per entry 0..3.
Image PaletteRow() {
  Image image;
  EXPECT_TRUE(image.Create(4, 1, 8));
  image.SetPaletteEntry(0, Rgb{200, 100, 0});
  image.SetPaletteEntry(1, Rgb{10, 20, 30});
  image.SetPaletteEntry(2, Rgb{255, 255, 255});
  image.SetPaletteEntry(3, Rgb{0, 0, 0});
  // Column x holds index x, so a screen column names the palette entry it tests.
  for (int x = 0; x < 4; ++x) image.SetPixelIndex(x, 0, x);
  return image;
}

TEST(DrawToScreen, PalettePictureWithoutTransparencyReplaces) {
  Image image = PaletteRow();
  ScreenBuffer screen = Screen(4, 1, Rgb{50, 60, 70});
  ASSERT_TRUE(ImageDrawToScreen(image, screen, 0, 0, 4, 1));
  EXPECT_EQ(ScreenAt(screen, 0, 0), (Rgb{200, 100, 0}));
  EXPECT_EQ(ScreenAt(screen, 3, 0), (Rgb{0, 0, 0}));
}

TEST(DrawToScreen, TransparentIndexLeavesScreen) {
  Image image = PaletteRow();
  // Transparency goes by palette index, not by colour.
  image.transparentIndex = 1;
  const Rgb background{50, 60, 70};
  ScreenBuffer screen = Screen(4, 1, background);
  ASSERT_TRUE(ImageDrawToScreen(image, screen, 0, 0, 4, 1));
  EXPECT_EQ(ScreenAt(screen, 0, 0), (Rgb{200, 100, 0}));
  EXPECT_EQ(ScreenAt(screen, 1, 0), background);
  EXPECT_EQ(ScreenAt(screen, 2, 0), (Rgb{255, 255, 255}));
}

struct OpacityCase {
  const char* name;
  uint8_t alpha;
};

constexpr OpacityCase kOpacities[] = {{"clear", 0},    {"almost_clear", 1}, {"half", 127},
                                      {"mostly", 200}, {"almost", 254},     {"opaque", 255}};

class OpacityTest : public ::testing::TestWithParam<OpacityCase> {};

TEST_P(OpacityTest, BlendsByScaledOpacity) {
  Image image = PaletteRow();
  image.paletteOpacity = true;
  // With paletteOpacity set, each entry's reserved byte is its opacity.
  for (auto& e : image.MutablePalette()) e.reserved = GetParam().alpha;
  const Rgb background{50, 60, 70};
  ScreenBuffer screen = Screen(4, 1, background);
  ASSERT_TRUE(ImageDrawToScreen(image, screen, 0, 0, 4, 1));
  // In whole numbers this gives back alpha itself: 200 gives 255 * 201 / 256 = 200.
  const int c = 255 * (GetParam().alpha + 1) / 256;
  // The weights add up to 255 but the divisor is 256, so the ends need their own branches:
  // blending at c = 255 would turn 200 into 199. At c = 200, red is (50 * 55 + 200 * 200) / 256 =
  // 166.
  auto mix = [c](int screenValue, int pictureValue) {
    if (c == 0) return screenValue;
    if (c == 255) return pictureValue;
    return (screenValue * (255 - c) + pictureValue * c) / 256;
  };
  const Rgb picture{200, 100, 0};
  const Rgb got = ScreenAt(screen, 0, 0);
  EXPECT_EQ(got.red, mix(background.red, picture.red));
  EXPECT_EQ(got.green, mix(background.green, picture.green));
  EXPECT_EQ(got.blue, mix(background.blue, picture.blue));
}

INSTANTIATE_TEST_SUITE_P(Alphas, OpacityTest, ::testing::ValuesIn(kOpacities),
                         [](const auto& row) { return std::string(row.param.name); });

// Fixed results check the blend without repeating its formula as OpacityTest does.
TEST(DrawToScreen, HalfOpacityKnownValue) {
  Image image = PaletteRow();
  image.paletteOpacity = true;
  for (auto& e : image.MutablePalette()) e.reserved = 127;  // C = 127
  ScreenBuffer screen = Screen(4, 1, Rgb{100, 100, 100});
  ASSERT_TRUE(ImageDrawToScreen(image, screen, 0, 0, 4, 1));
  // (100 x 128 + 255 x 127) / 256 = 176.5 -> 176; (100 x 128 + 0) / 256 = 50.
  EXPECT_EQ(ScreenAt(screen, 2, 0), (Rgb{176, 176, 176}));
  EXPECT_EQ(ScreenAt(screen, 3, 0), (Rgb{50, 50, 50}));
}

TEST(DrawToScreen, TransparencyWhenScaled) {
  Image image = PaletteRow();
  image.transparentIndex = 0;
  const Rgb background{50, 60, 70};
  ScreenBuffer screen = Screen(8, 2, background);
  // Each source pixel covers two columns and both rows, so index 0 leaves columns 0 and 1
  // untouched, and column 2 already shows entry 1.
  ASSERT_TRUE(ImageDrawToScreen(image, screen, 0, 0, 8, 2));
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(ScreenAt(screen, 0, t), background);
    EXPECT_EQ(ScreenAt(screen, 1, t), background);
    EXPECT_EQ(ScreenAt(screen, 2, t), (Rgb{10, 20, 30}));
    EXPECT_EQ(ScreenAt(screen, 7, t), (Rgb{0, 0, 0}));
  }
}

}  // namespace
}  // namespace pictavo
