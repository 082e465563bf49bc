// BMP input of every depth into every kind, and the BMP cases worth naming.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/compiler.h"
#include "imaging/prepare/palm_palette.h"
#include "support/bmp_fixture.h"

namespace pictavo {
namespace {

using bitmap_test::BmpFixture;
using bitmap_test::MakeBmp;
using Colour = std::array<uint8_t, 3>;

// The four colours are chosen so that cutting to 5 or 6 bits and widening again can give them
// back. Full and zero channels stay at the ends, and 128 is a multiple of 8, so its 5-bit value 16
// still stands for 128.
constexpr Colour kWhite = {255, 255, 255};
constexpr Colour kBlack = {0, 0, 0};
constexpr Colour kRed = {255, 0, 0};
constexpr Colour kGrey = {128, 128, 128};
constexpr int kWidth = 4;
constexpr int kHeight = 2;

// Picture rows (top first): white black red grey / grey red black white.
Colour PictureColour(int x, int y) {
  // The second row is the first one reversed, so a compiler that swaps rows or mirrors columns
  // gives a wrong pixel: x=0 is white in row 0 but grey in row 1.
  constexpr Colour row0[kWidth] = {kWhite, kBlack, kRed, kGrey};
  return y == 0 ? row0[x] : row0[kWidth - 1 - x];
}

uint32_t Pack24(Colour c) { return (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2]; }
// Each channel loses its low 3 bits. Grey 128 becomes 16 in each field, which packs to 0x4210.
uint32_t Pack555(Colour c) { return ((c[0] >> 3u) << 10) | ((c[1] >> 3u) << 5) | (c[2] >> 3u); }
// Green keeps 6 bits here, so grey 128 becomes 16, 32, 16 and packs to 0x8410, the value
// ExpectedValue lists for kDirect16.
uint32_t Pack565(Colour c) { return ((c[0] >> 3u) << 11) | ((c[1] >> 2u) << 5) | (c[2] >> 3u); }

enum class Depth { k1, k4, k8, k555, k565Masks, k555Masks, k15, k24, k32, k32Masks };

// The picture as a BMP of the given depth. The 1-bit one can hold two colours only: red
// and grey in a checkerboard.
BmpFixture PictureBmp(Depth d) {
  BmpFixture f;
  f.width = kWidth;
  f.height = kHeight;
  const std::vector<Colour> four = {kWhite, kBlack, kRed, kGrey};
  // The list is captured by value because the lambda is copied into f.sample, which is used after
  // this function has returned.
  auto indexOf = [four](Colour c) {
    for (uint32_t i = 0; i < four.size(); ++i) {
      if (four[i] == c) return i;
    }
    return 0u;
  };
  switch (d) {
    case Depth::k1:
      f.bitCount = 1;
      f.palette = {kRed, kGrey};
      f.sample = [](int x, int y) { return static_cast<uint32_t>((x + y) % 2); };
      break;
    case Depth::k4:
    case Depth::k8:
      f.bitCount = d == Depth::k4 ? 4 : 8;
      // Only four palette entries are declared, fewer than the depth allows, so the reader has to
      // take the table's length from this count.
      f.clrUsed = 4;
      f.palette = four;
      f.sample = [indexOf](int x, int y) { return indexOf(PictureColour(x, y)); };
      break;
    case Depth::k555:
    case Depth::k15:
      // The 15-bit picture uses the same 5-5-5 samples as the plain 16-bit one; only the declared
      // bit count differs.
      f.bitCount = d == Depth::k15 ? 15 : 16;
      f.sample = [](int x, int y) { return Pack555(PictureColour(x, y)); };
      break;
    case Depth::k555Masks:
      f.bitCount = 16;
      // Compression 3 is the BMP bit-field form, in which the masks say where red, green and blue
      // lie in a sample.
      f.compression = 3;
      f.masks = {0x7C00, 0x03E0, 0x001F};
      f.sample = [](int x, int y) { return Pack555(PictureColour(x, y)); };
      break;
    case Depth::k565Masks:
      f.bitCount = 16;
      f.compression = 3;
      f.masks = {0xF800, 0x07E0, 0x001F};
      f.sample = [](int x, int y) { return Pack565(PictureColour(x, y)); };
      break;
    case Depth::k24:
      f.bitCount = 24;
      f.sample = [](int x, int y) { return Pack24(PictureColour(x, y)); };
      break;
    case Depth::k32:
    case Depth::k32Masks:
      f.bitCount = 32;
      if (d == Depth::k32Masks) {
        f.compression = 3;
        f.masks = {0xFF0000, 0xFF00, 0xFF};
      }
      // The top byte is filled with 0x77 so that a reader that lets it leak into a colour, or into
      // the fourth byte of a 32-bit output pixel, fails.
      f.sample = [](int x, int y) { return 0x77000000u | Pack24(PictureColour(x, y)); };
      break;
  }
  return f;
}

Colour ExpectedColour(Depth d, int x, int y) {
  // This repeats the checkerboard of the k1 sample: an odd x + y picks palette entry 1, grey.
  if (d == Depth::k1) return (x + y) % 2 ? kGrey : kRed;
  return PictureColour(x, y);
}

int SystemIndexOf(Colour c) {
  // The search runs downwards because a colour may occur more than once and the matcher gives the
  // highest index: black yields 255, not its first entry. A colour that is absent gives -1, which
  // no 8-bit pixel can equal.
  for (int i = 255; i >= 0; --i) {
    const Rgb& p = PalmSystemPalette()[static_cast<size_t>(i)];
    if (p.red == c[0] && p.green == c[1] && p.blue == c[2]) return i;
  }
  return -1;
}

// The stored value each kind gives the four colours.
uint32_t ExpectedValue(BitmapKind kind, Colour c) {
  // The position in the arrays below is 0 white, 1 black, 2 red and 3 for anything else, which
  // here means grey.
  const size_t which = c == kWhite ? 0 : c == kBlack ? 1 : c == kRed ? 2 : 3;
  switch (kind) {
    case BitmapKind::kGrey1:
      return std::array<uint32_t, 4>{0, 1, 1, 0}[which];
    case BitmapKind::kGrey2:
      return std::array<uint32_t, 4>{0, 3, 2, 2}[which];
    case BitmapKind::kGrey4:
      // The sixteen greys fall in steps of 17 from 255. Grey 128 is 8 away from level 136 at index
      // 7 and 9 away from level 119 at index 8, so 7 is expected.
      return std::array<uint32_t, 4>{0, 15, 10, 7}[which];
    case BitmapKind::kColor4:
      return std::array<uint32_t, 4>{0, 15, 10, 1}[which];
    case BitmapKind::kColor8:
      // Grey 128 is expected to land on the palette's 0x88 grey, 8 levels away, so that entry is
      // looked up instead of 0x80.
      return std::array<uint32_t, 4>{
          0, 255, static_cast<uint32_t>(SystemIndexOf(kRed)),
          static_cast<uint32_t>(SystemIndexOf({0x88, 0x88, 0x88}))}[which];
    case BitmapKind::kDirect16:
      return std::array<uint32_t, 4>{0xFFFF, 0, 0xF800, 0x8410}[which];
    default:
      // The direct 24-bit and 32-bit kinds must give the colour back exactly, even from 5-bit and
      // 6-bit sources. So 16 must widen to 128 and 31 to 255; repeating the top bits would turn 16
      // into 132 and fail.
      return Pack24(c);
  }
}

int PixelSizeOf(BitmapKind kind) {
  // The lookup needs the kinds' codes to rise by one from kGrey1 in the order of this table. A new
  // kind needs its size at the matching place.
  constexpr int sizes[] = {1, 2, 4, 4, 8, 16, 24, 32};
  return sizes[KindCode(kind) - KindCode(BitmapKind::kGrey1)];
}

uint32_t StoredValue(const std::vector<uint8_t>& out, size_t rowsAt, int rowBytes, int bits, int x,
                     int y) {
  // Rows are addressed from the top down, with rowBytes as the stride, so padding at the end of a
  // row is stepped over.
  const uint8_t* row = &out[rowsAt + static_cast<size_t>(y * rowBytes)];
  switch (bits) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 2:
      // The leftmost pixel sits in the highest bits. With 2 bits per pixel, x=1 is shifted by 2 *
      // (3 - 1) = 4.
      return (row[x / 4] >> (2 * (3 - x % 4))) & 3;
    case 4:
      return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    case 8:
      return row[x];
    case 16:
      return (uint32_t{row[2 * x]} << 8) | row[2 * x + 1];
    case 24:
      return (uint32_t{row[3 * x]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2];
    default: {
      // This is an EXPECT because an ASSERT returns without a value, which a function returning
      // uint32_t does not allow.
      EXPECT_EQ(row[4 * x + 3], 0) << "32-bit pixels keep their fourth byte 0";
      return (uint32_t{row[4 * x]} << 16) | (uint32_t{row[4 * x + 1]} << 8) | row[4 * x + 2];
    }
  }
}

struct DepthCase {
  const char* name;
  Depth depth;
};
// The names become parts of test names, so they must be unique and hold only letters, digits and
// underscores.
constexpr DepthCase kDepths[] = {
    {"1bit", Depth::k1},
    {"4bit", Depth::k4},
    {"8bit", Depth::k8},
    {"16bit555", Depth::k555},
    {"15bit", Depth::k15},
    {"16bitMasks555", Depth::k555Masks},
    {"16bitMasks565", Depth::k565Masks},
    {"24bit", Depth::k24},
    {"32bit", Depth::k32},
    {"32bitMasks", Depth::k32Masks},
};

class BmpIntoEveryKind : public ::testing::TestWithParam<DepthCase> {};

TEST_P(BmpIntoEveryKind, StoresTheKindsValues) {
  const Depth depth = GetParam().depth;
  const std::vector<uint8_t> bmp = MakeBmp(PictureBmp(depth));
  for (BitmapKind kind : kAllBitmapKinds) {
    SCOPED_TRACE(std::string("kind ") + static_cast<char>(KindCode(kind)));
    CompileOptions o;
    o.kind = kind;
    o.density = 144;  // no directInfo: the rows follow the 24-byte header
    std::vector<uint8_t> out;
    ASSERT_TRUE(CompileBitmap(bmp, "bmp", o, out).ok());
    const int bits = PixelSizeOf(kind);
    const int rowBytes = (out[4] << 8) | out[5];
    // Rows are padded to whole 16-bit words: four 1-bit pixels take 2 bytes, and four 24-bit
    // pixels take 12. A wrong stride stops the test here, before it is used to index the output.
    ASSERT_EQ(rowBytes, ((kWidth * bits + 15) / 16) * 2);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        EXPECT_EQ(StoredValue(out, 24, rowBytes, bits, x, y),
                  ExpectedValue(kind, ExpectedColour(depth, x, y)))
            << "pixel " << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpIntoEveryKind, ::testing::ValuesIn(kDepths),
                         [](const ::testing::TestParamInfo<DepthCase>& p) {
                           return std::string(p.param.name);
                         });

std::vector<uint8_t> CompileOk(const std::vector<uint8_t>& bmp, const CompileOptions& o) {
  std::vector<uint8_t> out;
  const Status s = CompileBitmap(bmp, "bmp", o, out);
  EXPECT_TRUE(s.ok()) << s.reason();
  return out;
}

// A colour count of 0 means the full table for the depth, 16 entries at 4 bits. Index 15 tells
// whether all of them were read.
TEST(BmpInput, FourBitsWithoutColourCountHaveSixteenColours) {
  BmpFixture f = PictureBmp(Depth::k4);
  f.clrUsed = 0;
  // Entries 0 to 3 keep the picture's colours and 4 to 15 become 1, 2, 3.
  f.palette.resize(16, {1, 2, 3});
  f.sample = [](int x, int) { return static_cast<uint32_t>(x == 0 ? 15 : 1); };
  CompileOptions o;
  o.kind = BitmapKind::kDirect24;
  o.density = 144;
  const std::vector<uint8_t> out = CompileOk(MakeBmp(f), o);
  EXPECT_EQ(StoredValue(out, 24, 12, 24, 0, 0), 0x010203u);  // entry 15
  EXPECT_EQ(StoredValue(out, 24, 12, 24, 1, 0), 0x000000u);  // entry 1, black
}

TEST(BmpInput, ShortPaletteKeepsIndicesAndZeroFillsTheTable) {
  BmpFixture f;
  f.width = 2;
  f.height = 1;
  f.bitCount = 8;
  f.clrUsed = 20;
  for (int i = 0; i < 20; ++i) f.palette.push_back({static_cast<uint8_t>(i), 1, 2});
  f.sample = [](int x, int) { return x == 0 ? 5u : 200u; };
  CompileOptions o;
  o.withColorTable = true;
  const std::vector<uint8_t> out = CompileOk(MakeBmp(f), o);
  // The output is a 16-byte header, a colour table of 2 + 256 * 4 = 1026 bytes, and one row of two
  // 8-bit pixels.
  ASSERT_EQ(out.size(), 16u + 1026u + 2u);
  EXPECT_EQ(out[6], 0x40);
  // The table's count is big-endian: 1, 0 is 256, although the BMP supplied only 20 colours.
  EXPECT_EQ(out[16], 1);
  EXPECT_EQ(out[17], 0);
  // Entries follow the two count bytes, each holding its index, red, green and blue. The eight
  // bytes compared span entry 19, the last one supplied, and entry 20, which has its index but
  // zero colour.
  const uint8_t* entry19 = &out[18 + 4 * 19];
  EXPECT_EQ((std::vector<uint8_t>(entry19, entry19 + 8)),
            (std::vector<uint8_t>{19, 19, 1, 2, 20, 0, 0, 0}));
  EXPECT_EQ(out[16 + 1026], 5);
  // Index 200 lies past the 20 supplied colours and must still be stored unchanged.
  EXPECT_EQ(out[16 + 1027], 200);
}

TEST(BmpInput, TwentyFourBitToSixteen) {
  BmpFixture f;
  f.width = 1;
  f.height = 1;
  f.bitCount = 24;
  f.sample = [](int, int) { return 0xFF8000u; };
  CompileOptions o;
  o.kind = BitmapKind::kDirect16;
  const std::vector<uint8_t> out = CompileOk(MakeBmp(f), o);
  // At the default density, the direct kind puts 8 bytes of direct-colour information between the
  // 16-byte header and the pixel.
  ASSERT_EQ(out.size(), 16u + 8u + 2u);
  // Red 255 gives 31, green 128 gives 32 and blue gives 0: 0xF800 + 0x0400 = 0xFC00, high byte
  // first.
  EXPECT_EQ(out[24], 0xFC);
  EXPECT_EQ(out[25], 0x00);
  EXPECT_EQ((std::vector<uint8_t>(out.begin() + 16, out.begin() + 24)),
            (std::vector<uint8_t>{5, 6, 5, 0, 0, 0, 0, 0}));
}

TEST(BmpInput, ThirtyTwoBitSampleDropsAlpha) {
  BmpFixture f;
  f.width = 1;
  f.height = 1;
  f.bitCount = 32;
  // The sample is stored low byte first, so its bytes are blue, green, red and a fourth one. The
  // output reverses the three colours and writes 0 for the fourth.
  f.sample = [](int, int) { return 0x281E140Au; };  // bytes 10, 20, 30, 40
  CompileOptions o;
  o.kind = BitmapKind::kDirect32;
  o.density = 144;
  const std::vector<uint8_t> out = CompileOk(MakeBmp(f), o);
  EXPECT_EQ((std::vector<uint8_t>(out.begin() + 24, out.begin() + 28)),
            (std::vector<uint8_t>{30, 20, 10, 0}));
}

TEST(BmpInput, WhiteAndBlackToOneBitMostSignificantFirst) {
  BmpFixture f;
  f.width = 10;
  f.height = 1;
  f.bitCount = 24;
  f.sample = [](int x, int) { return x % 3 == 0 ? 0x000000u : 0xFFFFFFu; };
  CompileOptions o;
  o.kind = BitmapKind::kGrey1;
  const std::vector<uint8_t> out = CompileOk(MakeBmp(f), o);
  // Black is 1 and falls at x = 0, 3, 6 and 9. The tenth pixel is the second bit of the second
  // byte, and the six bits after it are zero padding.
  EXPECT_EQ(out[16], 0b10010010);
  EXPECT_EQ(out[17], 0b01000000);
}

TEST(BmpInput, LongerInfoHeaderWithoutPaletteIsRead) {
  BmpFixture f = PictureBmp(Depth::k24);
  // At 124 bytes the info header is longer than the common 40. A reader that assumed 40 would take
  // header bytes for pixels.
  f.infoSize = 124;
  CompileOptions o;
  o.kind = BitmapKind::kDirect24;
  o.density = 144;
  const std::vector<uint8_t> out = CompileOk(MakeBmp(f), o);
  EXPECT_EQ(StoredValue(out, 24, 12, 24, 2, 0), Pack24(kRed));
}

}  // namespace
}  // namespace pictavo
