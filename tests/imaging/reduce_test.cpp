// Palette reduction with error diffusion, and the fast nearest-colour lookup behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/prepare/adjust_detail.h"
#include "imaging/prepare/palette_lookup.h"
#include "imaging/prepare/palm_palette.h"
#include "imaging/prepare/reduce.h"
#include "support/photo_like.h"
#include "support/same_picture.h"

namespace pictavo {
namespace {

// Pixels given bottom row first, left to right.
Image FromRows(int width, std::initializer_list<std::initializer_list<Rgb>> rows) {
  Image image;
  EXPECT_TRUE(image.Create(width, static_cast<int>(rows.size()), 24));
  int y = 0;
  for (const auto& row : rows) {
    int x = 0;
    for (const Rgb& c : row) image.SetPixelColour(x++, y, c);
    ++y;
  }
  return image;
}

Rgb Grey(int v) {
  const auto b = static_cast<uint8_t>(v);
  return Rgb{b, b, b};
}

constexpr int kGrey11 = 215;  // Palm entry 11 11 11
constexpr int kGrey22 = 216;  // Palm entry 22 22 22
constexpr int kPalmBlack = 230;

TEST(ReduceToPalette, PlainWhiteAndBlack) {
  Image white = fixtures::Plain(7, 5, Grey(255));
  ASSERT_TRUE(ImageReduceToPalette(white, PalmSystemPalette()));
  Image black = fixtures::Plain(7, 5, Grey(0));
  ASSERT_TRUE(ImageReduceToPalette(black, PalmSystemPalette()));
  ASSERT_EQ(white.bitsPerPixel(), 8);
  ASSERT_EQ(black.bitsPerPixel(), 8);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      ASSERT_EQ(white.GetPixelIndex(x, y), 0);
      ASSERT_EQ(black.GetPixelIndex(x, y), kPalmBlack);
    }
  }
  for (int i = 0; i < 256; ++i) {
    const Rgb& p = PalmSystemPalette()[static_cast<size_t>(i)];
    ASSERT_EQ(white.palette()[static_cast<size_t>(i)], (PaletteEntry{p.blue, p.green, p.red, 0}));
  }
}

// Hand-computed cases where the shares' truncation toward zero decides the result (a
// floor division would pick the other grey).
TEST(ReduceToPalette, SharesTruncateTowardZero) {
  // 10 -> entry 11 11 11 (17), error -7; 7/16 of it is -3, so 29 becomes 26, nearer 0x22.
  Image right = FromRows(2, {{Grey(10), Grey(29)}});
  ASSERT_TRUE(ImageReduceToPalette(right, PalmSystemPalette()));
  EXPECT_EQ(right.GetPixelIndex(0, 0), kGrey11);
  EXPECT_EQ(right.GetPixelIndex(1, 0), kGrey22);

  // Straight up: 4/16 of -7 is -1, so 27 becomes 26.
  Image up = FromRows(1, {{Grey(10)}, {Grey(27)}});
  ASSERT_TRUE(ImageReduceToPalette(up, PalmSystemPalette()));
  EXPECT_EQ(up.GetPixelIndex(0, 0), kGrey11);
  EXPECT_EQ(up.GetPixelIndex(0, 1), kGrey22);

  // Up and left: 2/16 of -7 is 0, so 26 stays 26; the 1/16 up-right is 0 as well.
  Image diagonal = FromRows(2, {{Grey(0), Grey(10)}, {Grey(26), Grey(0)}});
  ASSERT_TRUE(ImageReduceToPalette(diagonal, PalmSystemPalette()));
  EXPECT_EQ(diagonal.GetPixelIndex(1, 0), kGrey11);
  EXPECT_EQ(diagonal.GetPixelIndex(0, 1), kGrey22);
}

TEST(ReduceToPalette, EightBitImageSucceedsUnchanged) {
  Image image;
  ASSERT_TRUE(image.Create(5, 3, 8));
  image.SetPaletteEntry(9, Rgb{1, 2, 3});
  image.SetPixelIndex(2, 1, 9);
  image.transparentIndex = 4;
  const Image before = image;
  ASSERT_TRUE(ImageReduceToPalette(image, PalmSystemPalette()));
  EXPECT_TRUE(std::equal(image.Pixels().begin(), image.Pixels().end(), before.Pixels().begin()));
  EXPECT_TRUE(std::equal(image.palette().begin(), image.palette().end(), before.palette().begin()));
  EXPECT_EQ(image.transparentIndex, 4);
}

TEST(ReduceToPalette, BelowEightBitsFailsUnchanged) {
  for (int bpp : {1, 4}) {
    Image image;
    ASSERT_TRUE(image.Create(9, 2, bpp));
    image.SetPixelIndex(3, 1, 1);
    const Image before = image;
    EXPECT_FALSE(ImageReduceToPalette(image, PalmSystemPalette())) << bpp;
    EXPECT_EQ(image.bitsPerPixel(), bpp);
    EXPECT_TRUE(std::equal(image.Pixels().begin(), image.Pixels().end(), before.Pixels().begin()));
  }
  Image empty;
  EXPECT_FALSE(ImageReduceToPalette(empty, PalmSystemPalette()));
}

TEST(ReduceToPalette, TransparencyAndResolutionCarryOver) {
  Image image = fixtures::MakePhotoLike(6, 4);
  image.transparentIndex = 12;
  image.paletteOpacity = true;
  image.dpiX = 72;
  ASSERT_TRUE(ImageReduceToPalette(image, PalmSystemPalette()));
  EXPECT_EQ(image.transparentIndex, 12);
  EXPECT_TRUE(image.paletteOpacity);
  EXPECT_EQ(image.dpiX, 72.0);
}

// --- The fast form against the plain one ---

std::array<Rgb, 256> RandomPalette(uint32_t seed, int distinct) {
  std::array<Rgb, 256> palette{};
  uint32_t state = seed;
  for (int i = 0; i < 256; ++i) {
    state = state * 1664525u + 1013904223u;
    if (i < distinct) {
      palette[static_cast<size_t>(i)] =
          Rgb{static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16),
              static_cast<uint8_t>(state >> 8)};
    } else {
      // Repeats of earlier entries: ties that the lower index must win.
      palette[static_cast<size_t>(i)] = palette[(state >> 8) % static_cast<uint32_t>(distinct)];
    }
  }
  return palette;
}

std::array<Rgb, 256> GreyRamp() {
  std::array<Rgb, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[static_cast<size_t>(i)] = Grey(i);
  return palette;
}

// Few colours, many repeats, all clustered: candidate lists longer than a cell's slots.
std::array<Rgb, 256> Clustered() {
  std::array<Rgb, 256> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[static_cast<size_t>(i)] =
        Rgb{static_cast<uint8_t>(100 + (i % 7)), static_cast<uint8_t>(100 + (i / 7) % 6),
            static_cast<uint8_t>(100 + (i / 42))};
  }
  return palette;
}

// The 216 colours whose channels are multiples of 51, in a scrambled order, then greys
// and repeats: a palette laid out unlike the Palm one but with the same cube.
std::array<Rgb, 256> ScrambledCube() {
  std::array<Rgb, 256> palette{};
  for (int i = 0; i < 216; ++i) {
    const int level = (i * 97 + 13) % 216;  // 97 is prime to 216: every level once
    palette[static_cast<size_t>(i)] =
        Rgb{static_cast<uint8_t>(51 * (level / 36)), static_cast<uint8_t>(51 * (level / 6 % 6)),
            static_cast<uint8_t>(51 * (level % 6))};
  }
  for (int i = 216; i < 236; ++i) palette[static_cast<size_t>(i)] = Grey(10 + (i - 216) * 12);
  for (int i = 236; i < 256; ++i)
    palette[static_cast<size_t>(i)] = palette[static_cast<size_t>(i - 236)];
  return palette;
}

// The cube after 40 other colours, some halfway between cube levels (so that they tie
// with cube colours) and one repeating a cube colour: lower entries must win those ties.
std::array<Rgb, 256> CubeAfterOthers() {
  std::array<Rgb, 256> palette{};
  for (int i = 0; i < 40; ++i) {
    const auto half = [](int v) { return static_cast<uint8_t>(51 * (v % 5) + 25 + (v % 3 == 0)); };
    palette[static_cast<size_t>(i)] = Rgb{half(i), half(i / 2 + 1), half(i / 3 + 2)};
  }
  palette[7] = Rgb{102, 153, 204};
  for (int i = 40; i < 256; ++i) {
    const int level = i - 40;
    palette[static_cast<size_t>(i)] =
        Rgb{static_cast<uint8_t>(51 * (level / 36)), static_cast<uint8_t>(51 * (level / 6 % 6)),
            static_cast<uint8_t>(51 * (level % 6))};
  }
  return palette;
}

struct PaletteCase {
  const char* name;
  std::array<Rgb, 256> (*make)();
};

const PaletteCase kPalettes[] = {
    {"palm", [] { return PalmSystemPalette(); }},
    {"random", [] { return RandomPalette(99, 256); }},
    {"random_with_repeats", [] { return RandomPalette(5, 40); }},
    {"grey_ramp", GreyRamp},
    {"scrambled_cube", ScrambledCube},
    {"cube_after_others", CubeAfterOthers},
    {"clustered", Clustered},
    {"all_black", [] { return std::array<Rgb, 256>{}; }},
};

class FastLookupTest : public ::testing::TestWithParam<PaletteCase> {};

// The Palm palette takes the cell records (and so the vector kernels where there are
// some): the tests below then check the records' answers.
TEST(FastLookup, PalmPaletteHasCellRecords) {
  EXPECT_TRUE(PaletteLookup::ForPalmPalette().HasCellRecords());
}

TEST_P(FastLookupTest, EveryColourMatchesFullSearch) {
  const auto palette = GetParam().make();
  const PaletteLookup lookup(palette);
  // A lattice through the whole cube, with steps prime to the cube cells' size so that
  // every position inside a cell comes up on each axis. The second pass meets the answers
  // the lookup kept from the first (many colours share a slot).
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 0; r < 256; r += 3) {
      for (int g = 0; g < 256; g += 5) {
        for (int b = 0; b < 256; b += 7) {
          const Rgb c{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
          ASSERT_EQ(lookup.Nearest(r, g, b), NearestIndexBruteForce(palette, c))
              << r << "," << g << "," << b;
        }
      }
    }
  }
}

// Where the nearest cube level changes (between 25 and 26, 76 and 77, ...), at both ends
// and where each level's run of values is cut in three, every combination: the edges of
// the cube form's cells.
TEST_P(FastLookupTest, ColoursAtCellEdgesMatchFullSearch) {
  const auto palette = GetParam().make();
  const PaletteLookup lookup(palette);
  std::vector<int> values = {0, 1, 2, 253, 254, 255};
  for (int level = 0; level < 5; ++level) {
    for (int v = 51 * level + 23; v <= 51 * level + 28; ++v) values.push_back(v);
  }
  for (int level = 0; level < 6; ++level) {
    const int lo = std::max(51 * level - 25, 0);
    const int count = std::min(51 * level + 25, 255) - lo + 1;
    for (int k = 1; k < 3; ++k) {
      values.push_back(lo + count * k / 3 - 1);
      values.push_back(lo + count * k / 3);
    }
  }
  for (int r : values) {
    for (int g : values) {
      for (int b : values) {
        const Rgb c{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        ASSERT_EQ(lookup.Nearest(r, g, b), NearestIndexBruteForce(palette, c))
            << r << "," << g << "," << b;
      }
    }
  }
}

struct PictureCase {
  const char* name;
  int width, height;
  bool noise;
};

constexpr PictureCase kPictures[] = {
    {"photo_160", 160, 160, false},
    {"noise_97x61", 97, 61, true},
    {"photo_1x1", 1, 1, false},
    {"photo_1x33", 1, 33, false},
    {"noise_33x1", 33, 1, true},
    {"noise_2x2", 2, 2, true},
    {"photo_odd_stride", 13, 7, false},
    // A last band of two rows.
    {"noise_301x226", 301, 226, true},
};
// Large enough for the diffusion to take two threads, with a last band of two rows (the
// threads' result equals the sequential one: run_beside_test).
constexpr PictureCase kTwoThreadPicture = {"noise_two_threads_2050x514", 2050, 514, true};

TEST_P(FastLookupTest, ReductionMatchesPlainFormBitForBit) {
  const auto palette = GetParam().make();
  for (const PictureCase& p : kPictures) {
    Image fast = p.noise ? fixtures::MakeNoise(p.width, p.height, 11)
                         : fixtures::MakePhotoLike(p.width, p.height, 4);
    Image plain = fast;
    ASSERT_TRUE(ImageReduceToPalette(fast, palette)) << p.name;
    ASSERT_TRUE(detail::ReduceToPaletteReference(plain, palette)) << p.name;
    ASSERT_EQ(fast.bitsPerPixel(), 8);
    ASSERT_EQ(plain.bitsPerPixel(), 8);
    ASSERT_TRUE(std::equal(fast.Pixels().begin(), fast.Pixels().end(), plain.Pixels().begin()))
        << p.name;
  }
}

// Reducing a few rows at a time through a table must equal applying the table to a copy
// and reducing that: the rows are filled in the order the diffusion first reads them, and
// the ring must never hand out a row another band row still uses.
TEST_P(FastLookupTest, ReductionThroughTableMatchesApplyThenReduce) {
  const auto palette = GetParam().make();
  detail::Table table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(255 - i / 2);
  std::vector<PictureCase> pictures(std::begin(kPictures), std::end(kPictures));
  // Preparation reduces through a table to the Palm palette only; with other palettes a
  // large noisy picture would mostly time their full searches.
  if (palette == PalmSystemPalette()) pictures.push_back(kTwoThreadPicture);
  for (const PictureCase& p : pictures) {
    const Image source = p.noise ? fixtures::MakeNoise(p.width, p.height, 5)
                                 : fixtures::MakePhotoLike(p.width, p.height, 6);
    Image expected = source;
    detail::ApplyTable(expected, table);
    ASSERT_TRUE(ImageReduceToPalette(expected, palette)) << p.name;
    const Image before = source;
    Image reduced;
    ASSERT_TRUE(detail::ReduceThroughTable(source, table, palette, reduced)) << p.name;
    ASSERT_EQ(reduced.bitsPerPixel(), 8) << p.name;
    EXPECT_TRUE(std::equal(reduced.Pixels().begin(), reduced.Pixels().end(),
                           expected.Pixels().begin(), expected.Pixels().end()))
        << p.name;
    EXPECT_TRUE(std::equal(source.Pixels().begin(), source.Pixels().end(), before.Pixels().begin(),
                           before.Pixels().end()))
        << p.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, FastLookupTest, ::testing::ValuesIn(kPalettes),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ReduceToPalette, FullSizePhotoMatchesPlainFormWithPalmPalette) {
  Image fast = fixtures::MakePhotoLike(480, 480, 2);
  Image plain = fast;
  ASSERT_TRUE(ImageReduceToPalette(fast, PalmSystemPalette()));
  ASSERT_TRUE(detail::ReduceToPaletteReference(plain, PalmSystemPalette()));
  EXPECT_TRUE(std::equal(fast.Pixels().begin(), fast.Pixels().end(), plain.Pixels().begin()));
}

TEST(BruteForce, StopsAtFirstExactMatchAndPrefersLowestIndex) {
  std::array<Rgb, 256> palette{};
  palette.fill(Rgb{9, 9, 9});
  palette[3] = Rgb{10, 10, 10};
  palette[7] = Rgb{10, 10, 10};
  palette[200] = Rgb{11, 11, 11};
  EXPECT_EQ(NearestIndexBruteForce(palette, Rgb{10, 10, 10}), 3);
  EXPECT_EQ(NearestIndexBruteForce(palette, Rgb{0, 0, 0}), 0);
  // 10.5 is not a colour, but 9 and 11 are equally far from 10 -> 3 is exact.
  EXPECT_EQ(NearestIndexBruteForce(palette, Rgb{11, 11, 11}), 200);
  EXPECT_EQ(NearestIndexBruteForce(PalmSystemPalette(), Grey(255)), 0);
  EXPECT_EQ(NearestIndexBruteForce(PalmSystemPalette(), Grey(0)), kPalmBlack);
}

}  // namespace
}  // namespace pictavo
