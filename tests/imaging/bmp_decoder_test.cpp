// BMP decoding on hand-built byte fixtures: every header kind, depth and compression the
// decoder claims, then malformed files (every prefix, bad offsets, huge sizes).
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

using fixtures::ByteWriter;

struct BmpSpec {
  uint32_t headerSize = 40;  // 12 core, 40 info, 108 V4, 124 V5
  int32_t width = 2;
  int32_t height = 2;  // negative: top-down
  int bits = 8;
  uint32_t compression = 0;
  std::vector<uint32_t> masks;  // bit-field masks (after a 40-byte header, else inside it)
  std::vector<Rgb> palette;
  uint32_t coloursUsed = 0;
  std::vector<uint8_t> pixels;
  bool fileHeader = true;
};

std::vector<uint8_t> BuildBmp(const BmpSpec& s) {
  ByteWriter w;
  if (s.fileHeader) w.Text("BM").U32(0).U32(0).U32(0);
  const size_t headerStart = w.size();
  w.U32(s.headerSize);
  if (s.headerSize == 12) {
    w.U16(static_cast<uint32_t>(s.width))
        .U16(static_cast<uint32_t>(s.height))
        .U16(1)
        .U16(static_cast<uint32_t>(s.bits));
  } else {
    w.I32(s.width).I32(s.height).U16(1).U16(static_cast<uint32_t>(s.bits)).U32(s.compression);
    w.U32(static_cast<uint32_t>(s.pixels.size())).I32(2835).I32(2835).U32(s.coloursUsed).U32(0);
    if (s.headerSize == 40) {
      for (uint32_t m : s.masks) w.U32(m);
    } else {
      for (size_t i = 0; i < 4; ++i) w.U32(i < s.masks.size() ? s.masks[i] : 0);
      w.Zeros(s.headerSize - (w.size() - headerStart));
    }
  }
  for (const Rgb& c : s.palette) {
    w.U8(c.blue).U8(c.green).U8(c.red);
    if (s.headerSize != 12) w.U8(0);
  }
  if (s.fileHeader) w.Patch32(10, static_cast<uint32_t>(w.size()));
  w.Bytes(s.pixels);
  if (s.fileHeader) w.Patch32(2, static_cast<uint32_t>(w.size()));
  return w.bytes();
}

constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255};

struct DecodeCase {
  std::string name;
  std::vector<uint8_t> file;
  int depth;
  int width, height;
  std::vector<Rgb> expected;  // display order: top row first
  size_t spareTail = 0;       // trailing bytes a decodable file can do without
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
std::vector<DecodeCase> DecodeCases() {
  std::vector<DecodeCase> cases;
  const std::vector<Rgb> pal4 = {kBlack, kRed, kGreen, kBlue};
  // 8 bits, bottom-up: the first stored row is the bottom one.
  cases.push_back({"Indexed8BottomUp",
                   BuildBmp({.width = 3, .height = 2, .bits = 8, .palette = pal4,
                             .coloursUsed = 4, .pixels = {1, 2, 3, 0, 0, 1, 2, 3}}),
                   8, 3, 2, {kBlack, kRed, kGreen, kRed, kGreen, kBlue}});
  // 24 bits, top-down: the first stored row is the top one.
  cases.push_back({"Rgb24TopDown",
                   BuildBmp({.width = 1, .height = -2, .bits = 24,
                             .pixels = {0, 0, 255, 0, 0, 255, 0, 0}}),
                   24, 1, 2, {kRed, kGreen}});
  cases.push_back({"Mono1",
                   BuildBmp({.width = 9, .height = 1, .bits = 1, .palette = {kBlue, kWhite},
                             .pixels = {0xA0, 0x80, 0, 0}}),
                   1, 9, 1,
                   {kWhite, kBlue, kWhite, kBlue, kBlue, kBlue, kBlue, kBlue, kWhite}});
  cases.push_back({"Nibbles4",
                   BuildBmp({.width = 3, .height = 1, .bits = 4, .palette = pal4,
                             .coloursUsed = 4, .pixels = {0x31, 0x20, 0, 0}}),
                   4, 3, 1, {kBlue, kRed, kGreen}});
  // 16 bits default 5-5-5: bits replicate, (c << 3) | (c >> 2).
  cases.push_back({"Rgb555Default",
                   BuildBmp({.width = 2, .height = 1, .bits = 16,
                             .pixels = {0xFF, 0x7F, 0x10, 0x42}}),  // 0x7FFF, 0x4210
                   24, 2, 1, {kWhite, {132, 132, 132}}});
  // 5-6-5 through bit fields: green 0b100000 -> (32 << 2) | (32 >> 4) = 130.
  cases.push_back({"Rgb565BitFields",
                   BuildBmp({.width = 2, .height = 1, .bits = 16, .compression = 3,
                             .masks = {0xF800, 0x07E0, 0x001F},
                             .pixels = {0x00, 0xF8, 0x00, 0x04}}),  // 0xF800, 0x0400
                   24, 2, 1, {kRed, {0, 130, 0}}});
  cases.push_back({"Rgb32Plain",
                   BuildBmp({.width = 1, .height = 1, .bits = 32, .pixels = {10, 20, 30, 99}}),
                   24, 1, 1, {{30, 20, 10}}});
  // Unusual masks: red in the top byte, and 10-bit channels keep their top 8 bits.
  cases.push_back({"Rgb32ShiftedMasks",
                   BuildBmp({.width = 1, .height = 1, .bits = 32, .compression = 3,
                             .masks = {0xFF000000, 0x00FF0000, 0x0000FF00},
                             .pixels = {0, 3, 2, 1}}),
                   24, 1, 1, {{1, 2, 3}}});
  cases.push_back({"Rgb32TenBitMasks",
                   BuildBmp({.width = 1, .height = 1, .bits = 32, .compression = 3,
                             .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
                             .pixels = {0xFF, 0x03, 0x00, 0x20}}),  // r=0x200 g=0 b=0x3FF
                   24, 1, 1, {{128, 0, 255}}});
  cases.push_back({"V4HeaderMasksInside",
                   BuildBmp({.headerSize = 108, .width = 1, .height = 1, .bits = 16,
                             .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
                             .pixels = {0x1F, 0x00, 0, 0}}),
                   24, 1, 1, {kBlue}});
  cases.push_back({"V5Header",
                   BuildBmp({.headerSize = 124, .width = 2, .height = 1, .bits = 8,
                             .palette = pal4, .coloursUsed = 4, .pixels = {3, 2, 0, 0}}),
                   8, 2, 1, {kBlue, kGreen}});
  cases.push_back({"CoreHeaderThreeBytePalette",
                   BuildBmp({.headerSize = 12, .width = 2, .height = 1, .bits = 1,
                             .palette = {kGreen, kRed}, .pixels = {0x40, 0, 0, 0}}),
                   1, 2, 1, {kGreen, kRed}});
  cases.push_back({"BareInfoHeader",
                   BuildBmp({.width = 2, .height = 1, .bits = 8, .palette = pal4,
                             .coloursUsed = 4, .pixels = {1, 3, 0, 0}, .fileHeader = false}),
                   8, 2, 1, {kRed, kBlue}});
  cases.push_back({"BareCoreHeader",
                   BuildBmp({.headerSize = 12, .width = 1, .height = 1, .bits = 24,
                             .pixels = {255, 0, 0, 0}, .fileHeader = false}),
                   24, 1, 1, {kBlue}});
  // A 24-bit file may carry a colour table it does not use; the pixels come after it.
  cases.push_back({"BareRgb24WithColourTable",
                   BuildBmp({.width = 1, .height = 1, .bits = 24, .palette = {kRed, kGreen},
                             .coloursUsed = 2, .pixels = {255, 0, 0, 0}, .fileHeader = false}),
                   24, 1, 1, {kBlue}});
  // RLE8 on 4x3: a run, an end of row, a literal of 3 (padded), a delta that skips
  // pixels (they stay index 0), a run longer than the row (cut), data past the last
  // row (dropped).
  cases.push_back({"Rle8",
                   BuildBmp({.width = 4, .height = 3, .bits = 8, .compression = 1,
                             .palette = pal4, .coloursUsed = 4,
                             .pixels = {2, 1, 0, 0,                  // row 0: 1 1 0 0
                                        0, 3, 2, 3, 1, 0, 0, 0,     // row 1: 2 3 1 0
                                        0, 2, 1, 0, 9, 2, 0, 0,     // row 2: 0 2 2 2
                                        4, 3, 0, 1}}),
                   8, 4, 3,
                   {kBlack, kGreen, kGreen, kGreen,  // top: row 2
                    kGreen, kBlue, kRed, kBlack,
                    kRed, kRed, kBlack, kBlack}});
  cases.back().spareTail = 4;  // the bytes after the completed last row
  // RLE4: runs alternate the two nibbles; a literal of 3 nibbles takes 2 bytes, padded.
  cases.push_back({"Rle4",
                   BuildBmp({.width = 5, .height = 2, .bits = 4, .compression = 2,
                             .palette = pal4, .coloursUsed = 4,
                             .pixels = {5, 0x12, 0, 0,              // row 0: 1 2 1 2 1
                                        0, 3, 0x32, 0x10, 0, 1}}),  // row 1: 3 2 1 0 0
                   4, 5, 2,
                   {kBlue, kGreen, kRed, kBlack, kBlack, kRed, kGreen, kRed, kGreen, kRed}});
  return cases;
}
// clang-format on

class BmpDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BmpDecodeTest, DecodesPixels) {
  const DecodeCase& c = GetParam();
  Image img;
  const Status s = DecodeToImage(DecodeBmp, c.file, img);
  ASSERT_TRUE(s.ok()) << s.reason();
  fixtures::ExpectSameOutcome(fixtures::DecodeInMemory(DecodeBmp, c.file),
                              fixtures::DecodeThroughFile(DecodeBmpFile, c.file),
                              "read from a file");
  ASSERT_EQ(img.bitsPerPixel(), c.depth);
  ASSERT_EQ(img.width(), c.width);
  ASSERT_EQ(img.height(), c.height);
  EXPECT_EQ(img.transparentIndex, kNoTransparentIndex);
  EXPECT_FALSE(img.paletteOpacity);
  for (int row = 0; row < c.height; ++row)
    for (int x = 0; x < c.width; ++x)
      EXPECT_EQ(img.GetPixelColour(x, c.height - 1 - row),
                c.expected[static_cast<size_t>(row * c.width + x)])
          << "x " << x << " display row " << row;
}

// Every prefix of a good file has one stated outcome: too short for "BM" (or, without the
// file header, for the header size) is not a BMP; one without the spare tail decodes;
// anything between is a BMP cut short, and leaves the output as it was. The sanitizer
// build checks that nothing outside the prefix is read.
TEST_P(BmpDecodeTest, EveryPrefixHasItsOutcome) {
  const DecodeCase& c = GetParam();
  const size_t magic = c.file[0] == 'B' && c.file[1] == 'M' ? 2 : 4;
  for (size_t n = 0; n < c.file.size(); ++n) {
    const std::vector<uint8_t> prefix(c.file.begin(), c.file.begin() + static_cast<long>(n));
    Image img;
    ASSERT_TRUE(img.Create(7, 5, 8).ok());
    const Status s = DecodeToImage(DecodeBmp, prefix, img);
    const StatusKind expected = n < magic                          ? StatusKind::kNotThisFormat
                                : n >= c.file.size() - c.spareTail ? StatusKind::kOk
                                                                   : StatusKind::kMalformed;
    EXPECT_EQ(s.kind(), expected) << "prefix " << n << ": " << s.reason();
    if (!s.ok()) {
      EXPECT_EQ(img.width(), 7) << "prefix " << n;
      EXPECT_EQ(img.height(), 5) << "prefix " << n;
    }
    fixtures::ExpectSameOutcome(fixtures::DecodeInMemory(DecodeBmp, prefix),
                                fixtures::DecodeThroughFile(DecodeBmpFile, prefix),
                                "prefix " + std::to_string(n));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpDecodeTest, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& p) { return p.param.name; });

TEST(BmpDecoder, KeepsPaletteAndResolution) {
  Image img;
  ASSERT_TRUE(DecodeToImage(DecodeBmp,
                            BuildBmp({.width = 1,
                                      .height = 1,
                                      .bits = 8,
                                      .palette = {{1, 2, 3}, {4, 5, 6}},
                                      .coloursUsed = 2,
                                      .pixels = {1, 0, 0, 0}}),
                            img)
                  .ok());
  ASSERT_EQ(img.palette().size(), 256u);
  EXPECT_EQ(img.palette()[1], (PaletteEntry{6, 5, 4, 0}));
  EXPECT_EQ(img.palette()[2], PaletteEntry{});  // entries the file lacks stay black
  EXPECT_NEAR(img.dpiX, 72.0, 0.01);            // 2835 pixels per metre
}

TEST(BmpDecoder, RleRunsStopAtThePictureEdge) {
  // A run of 255 pixels and a delta far past the edge on a 2x1 picture.
  Image img;
  ASSERT_TRUE(DecodeToImage(DecodeBmp,
                            BuildBmp({.width = 2,
                                      .height = 1,
                                      .bits = 8,
                                      .compression = 1,
                                      .palette = {kBlack, kRed},
                                      .coloursUsed = 2,
                                      .pixels = {255, 1, 0, 2, 200, 0, 9, 1, 0, 1}}),
                            img)
                  .ok());
  EXPECT_EQ(img.GetPixelIndex(0, 0), 1);
  EXPECT_EQ(img.GetPixelIndex(1, 0), 1);
}

struct BadCase {
  const char* name;
  BmpSpec layout;
  size_t patchOffset = 0;  // when nonzero, a 32-bit value patched into the built file
  uint32_t patchValue = 0;
};

std::vector<BadCase> BadCases() {
  const BmpSpec good{.width = 2, .height = 2, .bits = 24, .pixels = std::vector<uint8_t>(16, 7)};
  std::vector<BadCase> cases;
  cases.push_back({"PixelOffsetPastEnd", good, 10, 10000});
  cases.push_back({"PixelOffsetInsideHeader", good, 10, 20});
  cases.push_back(
      {"PixelDataShort",
       BmpSpec{.width = 2, .height = 3, .bits = 24, .pixels = std::vector<uint8_t>(16, 7)}});
  cases.push_back(
      {"HugeWidth",
       BmpSpec{.width = 0x7FFFFFFF, .height = 0x7FFFFFFF, .bits = 24, .pixels = {1, 2, 3, 4}}});
  cases.push_back({"StorageJustOver32Bits",
                   BmpSpec{.width = 65536, .height = 65536, .bits = 8, .pixels = {1}}});
  cases.push_back(
      {"ZeroWidth", BmpSpec{.width = 0, .height = 1, .bits = 24, .pixels = {0, 0, 0, 0}}});
  cases.push_back(
      {"NegativeWidth", BmpSpec{.width = -1, .height = 1, .bits = 24, .pixels = {0, 0, 0, 0}}});
  cases.push_back({"MostNegativeHeight",
                   BmpSpec{.width = 1, .height = INT32_MIN, .bits = 24, .pixels = {0, 0, 0, 0}}});
  cases.push_back(
      {"OddDepth", BmpSpec{.width = 1, .height = 1, .bits = 7, .pixels = {0, 0, 0, 0}}});
  cases.push_back(
      {"Rle8WithFourBits",
       BmpSpec{.width = 1, .height = 1, .bits = 4, .compression = 1, .pixels = {0, 1}}});
  cases.push_back(
      {"TopDownRle",
       BmpSpec{.width = 1, .height = -1, .bits = 8, .compression = 1, .pixels = {1, 0, 0, 1}}});
  cases.push_back(
      {"RleEndsEarly",
       BmpSpec{.width = 2, .height = 2, .bits = 8, .compression = 1, .pixels = {2, 1, 0, 0}}});
  cases.push_back(
      {"RleLiteralPastEnd",
       BmpSpec{.width = 8, .height = 1, .bits = 8, .compression = 1, .pixels = {0, 8, 1, 2}}});
  cases.push_back(
      {"JpegInBmp",
       BmpSpec{.width = 1, .height = 1, .bits = 24, .compression = 4, .pixels = {0, 0, 0, 0}}});
  cases.push_back(
      {"BitFieldsMasksMissing", BmpSpec{.width = 1, .height = 1, .bits = 16, .compression = 3}});
  cases.push_back(
      {"UnknownHeaderSize",
       BmpSpec{.headerSize = 41, .width = 1, .height = 1, .bits = 24, .pixels = {0, 0, 0, 0}}});
  return cases;
}

TEST(BmpDecoder, RejectsMalformedFilesAndKeepsTheImage) {
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file;
    if (c.layout.headerSize == 41) {
      file = BuildBmp(BmpSpec{.width = 1, .height = 1, .bits = 24, .pixels = {0, 0, 0, 0}});
      file[14] = 41;
    } else {
      file = BuildBmp(c.layout);
    }
    if (c.patchOffset) {
      for (int i = 0; i < 4; ++i)
        file[c.patchOffset + static_cast<size_t>(i)] =
            static_cast<uint8_t>(c.patchValue >> (8 * i));
    }
    Image img;
    ASSERT_TRUE(img.Create(3, 3, 24).ok());
    EXPECT_FALSE(DecodeToImage(DecodeBmp, file, img).ok());
    EXPECT_EQ(img.width(), 3);
    EXPECT_EQ(img.bitsPerPixel(), 24);
    fixtures::ExpectSameOutcome(fixtures::DecodeInMemory(DecodeBmp, file),
                                fixtures::DecodeThroughFile(DecodeBmpFile, file), c.name);
  }
}

// Files far larger than their headers, each row read from the file at its offset: every
// stored order and pixel kind, whole and cut short, as from memory.
TEST(BmpDecoder, ReadFromTheFileAsFromMemory) {
  const auto pixels = [](size_t n) {
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    return p;
  };
  std::vector<Rgb> palette(256);
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7};
  const std::vector<uint8_t> files[] = {
      BuildBmp({.width = 301, .height = 200, .bits = 24, .pixels = pixels(904 * 200)}),
      BuildBmp({.width = 301,
                .height = -200,
                .bits = 8,
                .palette = palette,
                .pixels = pixels(304 * 200)}),
      BuildBmp({.width = 300,
                .height = 150,
                .bits = 16,
                .compression = 3,
                .masks = {0xF800, 0x07E0, 0x001F},
                .pixels = pixels(600 * 150)}),
      BuildBmp({.width = 300, .height = 150, .bits = 32, .pixels = pixels(1200 * 150)}),
      BuildBmp({.headerSize = 12,
                .width = 300,
                .height = 150,
                .bits = 4,
                .palette = {palette.begin(), palette.begin() + 16},
                .pixels = pixels(152 * 150)}),
  };
  for (size_t f = 0; f < std::size(files); ++f) {
    for (const double cut : {1.0, 0.999, 0.5, 0.01}) {
      const auto n = static_cast<long>(static_cast<double>(files[f].size()) * cut);
      const std::vector<uint8_t> file(files[f].begin(), files[f].begin() + n);
      const auto inMemory = fixtures::DecodeInMemory(DecodeBmp, file);
      if (cut == 1.0) {
        EXPECT_TRUE(inMemory.status) << f << ": " << inMemory.status.reason();
      }
      fixtures::ExpectSameOutcome(inMemory, fixtures::DecodeThroughFile(DecodeBmpFile, file),
                                  "file " + std::to_string(f) + " cut to " + std::to_string(n));
    }
  }
}

}  // namespace
}  // namespace pictavo
