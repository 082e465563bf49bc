// GIF decoding against fixtures written by giflib.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/decode/decoders.h"
#include "support/fixtures.h"
#include "support/through_file.h"

// The fixtures name only the fields that matter to each case; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace pictavo {
namespace {

using fixtures::GifSpec;
using fixtures::MakeGif;

std::vector<Rgb> Colours(int n) {
  std::vector<Rgb> c;
  for (int i = 0; i < n; ++i)
    c.push_back(Rgb{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                    static_cast<uint8_t>(i * 3)});
  return c;
}

struct DepthCase {
  const char* name;
  int tableSize;
  bool local;  // the table comes with the image instead of the screen
  int depth;
};

constexpr DepthCase kDepths[] = {
    {"TwoColours", 2, false, 1},      {"FourColours", 4, false, 4},
    {"SixteenColours", 16, false, 4}, {"ThirtyTwoColours", 32, false, 8},
    {"FullTable", 256, false, 8},     {"LocalTwoColours", 2, true, 1},
    {"LocalSixteen", 16, true, 4},
};

class GifDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(GifDepthTest, DepthAndPaletteFollowTheColourTable) {
  const DepthCase& c = GetParam();
  GifSpec layout{
      .screenWidth = 11, .screenHeight = 5, .width = 11, .height = 5, .index = [&](int x, int y) {
        return (x + 3 * y) % c.tableSize;
      }};
  if (c.local) {
    layout.globalPalette = Colours(256);  // the local table wins
    layout.localPalette = Colours(c.tableSize);
  } else {
    layout.globalPalette = Colours(c.tableSize);
  }
  const auto file = MakeGif(layout);
  Image img;
  const Status s = DecodeToImage(DecodeGif, file, img);
  ASSERT_TRUE(s.ok()) << s.reason();
  ASSERT_EQ(img.bitsPerPixel(), c.depth);
  ASSERT_EQ(img.width(), 11);
  ASSERT_EQ(img.height(), 5);
  const std::vector<Rgb> table = Colours(c.tableSize);
  for (int i = 0; i < c.tableSize; ++i) {
    const PaletteEntry& e = img.palette()[static_cast<size_t>(i)];
    ASSERT_EQ((Rgb{e.red, e.green, e.blue}), table[static_cast<size_t>(i)]) << i;
  }
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 11; ++x)
      ASSERT_EQ(img.GetPixelIndex(x, 4 - y), (x + 3 * y) % c.tableSize) << x << "," << y;
  EXPECT_EQ(img.transparentIndex, kNoTransparentIndex);
  EXPECT_FALSE(img.paletteOpacity);
}

INSTANTIATE_TEST_SUITE_P(Tables, GifDepthTest, ::testing::ValuesIn(kDepths),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(GifDecoder, InterlacedRowsComeOutInOrder) {
  const auto file = MakeGif(GifSpec{.screenWidth = 3,
                                    .screenHeight = 19,
                                    .globalPalette = Colours(32),
                                    .width = 3,
                                    .height = 19,
                                    .interlaced = true,
                                    .index = [](int, int y) { return y; }});
  Image img;
  ASSERT_TRUE(DecodeToImage(DecodeGif, file, img).ok());
  for (int y = 0; y < 19; ++y) EXPECT_EQ(img.GetPixelIndex(1, 18 - y), y) << "row " << y;
}

// The transparent colour is shown over white: its entry turns white, the others and the
// indices stay, and nothing transparent is left in the picture.
TEST(GifDecoder, TransparentColourFromTheControlExtensionIsWhite) {
  const std::vector<Rgb> colours = Colours(16);
  const auto file = MakeGif(GifSpec{
      .globalPalette = colours, .transparent = 9, .index = [](int x, int) { return 8 + x; }});
  Image img;
  ASSERT_TRUE(DecodeToImage(DecodeGif, file, img).ok());
  EXPECT_EQ(img.transparentIndex, kNoTransparentIndex);
  EXPECT_FALSE(img.paletteOpacity);
  ASSERT_EQ(img.bitsPerPixel(), 4);
  for (int i = 0; i < 16; ++i) {
    const PaletteEntry e = img.palette()[static_cast<size_t>(i)];
    const Rgb expected = i == 9 ? Rgb{255, 255, 255} : colours[static_cast<size_t>(i)];
    EXPECT_EQ((Rgb{e.red, e.green, e.blue}), expected) << i;
  }
  EXPECT_EQ(img.GetPixelIndex(1, 0), 9);
}

TEST(GifDecoder, LastControlExtensionBeforeTheImageWins) {
  auto file = MakeGif(
      GifSpec{.globalPalette = Colours(16), .transparent = 2, .index = [](int, int) { return 1; }});
  // Put an earlier extension declaring index 5 right after the global table.
  const std::vector<uint8_t> earlier = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x05, 0x00};
  file.insert(file.begin() + 13 + 16 * 3, earlier.begin(), earlier.end());
  Image img;
  ASSERT_TRUE(DecodeToImage(DecodeGif, file, img).ok());
  EXPECT_EQ(img.GetPixelColour(0, 0), Colours(16)[1]);
  EXPECT_EQ(img.palette()[2], (PaletteEntry{255, 255, 255, 0}));
  EXPECT_NE(img.palette()[5], (PaletteEntry{255, 255, 255, 0}));
}

TEST(GifDecoder, SmallFirstImageIsPlacedOnTheScreen) {
  // A 2x2 image at (3, 1) on a 6x4 screen; background index 7 elsewhere.
  const auto file = MakeGif(GifSpec{.screenWidth = 6,
                                    .screenHeight = 4,
                                    .background = 7,
                                    .globalPalette = Colours(16),
                                    .left = 3,
                                    .top = 1,
                                    .width = 2,
                                    .height = 2,
                                    .index = [](int x, int y) { return 1 + x + 2 * y; }});
  Image img;
  ASSERT_TRUE(DecodeToImage(DecodeGif, file, img).ok());
  ASSERT_EQ(img.width(), 6);
  ASSERT_EQ(img.height(), 4);
  for (int top = 0; top < 4; ++top) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 3 && x < 5 && top >= 1 && top < 3;
      const int expected = inside ? 1 + (x - 3) + 2 * (top - 1) : 7;
      EXPECT_EQ(img.GetPixelIndex(x, 3 - top), expected) << x << "," << top;
    }
  }
}

TEST(GifDecoder, RejectsFilesWithoutAnImageOrTable) {
  // Header, a screen with no global table, the trailer: nothing to show.
  const std::vector<uint8_t> noImage = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
  Image img;
  EXPECT_FALSE(DecodeToImage(DecodeGif, noImage, img).ok());
  const auto noTable =
      MakeGif(GifSpec{.globalPalette = Colours(2), .index = [](int, int) { return 0; }});
  // giflib insists on writing a table; cut the flag and the 2-entry table out.
  std::vector<uint8_t> stripped(noTable.begin(), noTable.begin() + 13);
  stripped[10] = 0;
  stripped.insert(stripped.end(), noTable.begin() + 13 + 6, noTable.end());
  EXPECT_FALSE(DecodeToImage(DecodeGif, stripped, img).ok());
  EXPECT_FALSE(img.IsValid());
}

// Every prefix has one stated outcome: too short for "GIF8" and a version is not a GIF;
// the file without its trailer byte decodes; anything between is a GIF cut short, and
// leaves the output as it was.
TEST(GifDecoder, EveryPrefixHasItsOutcome) {
  const auto file = MakeGif(GifSpec{.screenWidth = 9,
                                    .screenHeight = 9,
                                    .globalPalette = Colours(16),
                                    .width = 9,
                                    .height = 9,
                                    .interlaced = true,
                                    .transparent = 3,
                                    .index = [](int x, int y) { return (x * y) % 16; }});
  // Image data that ends after its first row loads, with the damage told; a prefix that
  // loads is never followed by a longer one that fails.
  bool loadedBefore = false;
  for (size_t n = 0; n < file.size(); ++n) {
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<long>(n));
    Image img;
    ASSERT_TRUE(img.Create(2, 2, 24).ok());
    std::string damage;
    const Status s = DecodeToImage(DecodeGif, prefix, img, DecodeLimits{}, &damage);
    if (n < 6) {
      EXPECT_EQ(s.kind(), StatusKind::kNotThisFormat) << "prefix " << n;
    } else if (n == file.size() - 1) {
      // Only the trailer is missing: the image is whole.
      EXPECT_TRUE(s) << s.reason();
      EXPECT_EQ(damage, "");
    } else if (s) {
      EXPECT_EQ(damage, "the file ends early") << "prefix " << n;
      EXPECT_EQ(img.width(), 9) << "prefix " << n;
      loadedBefore = true;
    } else {
      EXPECT_EQ(s.kind(), StatusKind::kMalformed) << "prefix " << n << ": " << s.reason();
      EXPECT_FALSE(loadedBefore) << "prefix " << n;
    }
    if (!s.ok()) {
      EXPECT_EQ(img.bitsPerPixel(), 24) << "prefix " << n;
      EXPECT_EQ(img.width(), 2) << "prefix " << n;
    }
    fixtures::ExpectSameOutcome(fixtures::DecodeInMemory(DecodeGif, prefix),
                                fixtures::DecodeThroughFile(DecodeGifFile, prefix),
                                "prefix " + std::to_string(n));
  }
  EXPECT_TRUE(loadedBefore);
}

// A file many times the read-ahead, whole, cut short, damaged, and with a minimum code
// size above 8 far into it: read from the file it gives what it gives from memory.
TEST(GifDecoder, ReadFromTheFileInPiecesAsFromMemory) {
  const auto photo = MakeGif(GifSpec{.screenWidth = 400,
                                     .screenHeight = 300,
                                     .globalPalette = Colours(256),
                                     .width = 400,
                                     .height = 300,
                                     .index = [](int x, int y) {
                                       uint32_t v = static_cast<uint32_t>(x) * 73856093u ^
                                                    static_cast<uint32_t>(y) * 19349663u;
                                       v ^= v >> 13;
                                       v *= 0x5BD1E995u;
                                       return static_cast<int>((v ^ (v >> 15)) & 0xFF);
                                     }});
  ASSERT_GT(photo.size(), size_t{150000});
  ASSERT_TRUE(fixtures::DecodeInMemory(DecodeGif, photo).status);
  std::vector<std::vector<uint8_t>> variants = {photo};
  for (const double cut : {0.02, 0.3, 0.5, 0.99}) {
    const auto n = static_cast<long>(static_cast<double>(photo.size()) * cut);
    variants.emplace_back(photo.begin(), photo.begin() + n);
  }
  for (const size_t at : {size_t{70000}, photo.size() / 2}) {
    variants.push_back(photo);
    variants.back()[at] ^= 0x5A;
  }
  // A comment of 100000 bytes before the image, whose code size is then 11.
  std::vector<uint8_t> commented(photo.begin(), photo.begin() + 13 + 3 * 256);
  commented.insert(commented.end(), {0x21, 0xFE});
  for (int block = 0; block < 400; ++block) {
    commented.push_back(250);
    commented.insert(commented.end(), 250, 'c');
  }
  commented.push_back(0);
  const size_t image = commented.size();
  commented.insert(commented.end(), photo.begin() + 13 + 3 * 256, photo.end());
  variants.push_back(commented);
  ASSERT_EQ(commented[image], 0x2C);
  commented[image + 10] = 11;
  variants.push_back(commented);
  EXPECT_EQ(fixtures::DecodeThroughFile(DecodeGifFile, commented).status.reason(),
            "GIF with an LZW minimum code size of 11 is not supported (8 at most)");
  for (size_t i = 0; i < variants.size(); ++i) {
    const auto inMemory = fixtures::DecodeInMemory(DecodeGif, variants[i]);
    fixtures::ExpectSameOutcome(inMemory, fixtures::DecodeThroughFile(DecodeGifFile, variants[i]),
                                "variant " + std::to_string(i) + ": " + inMemory.status.reason());
  }
}

}  // namespace
}  // namespace pictavo
