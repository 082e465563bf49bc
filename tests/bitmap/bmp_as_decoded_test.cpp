// The compiler reads a BMP's pixels as the picture decoder reads them: from the file
// header's pixel offset, and by its bit-field masks; or it refuses the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "bitmap/compiler.h"
#include "bitmap/palm_decoder.h"
#include "imaging/decode/decoders.h"
#include "support/bmp_fixture.h"

namespace pictavo {
namespace {

using bitmap_test::BmpFixture;
using bitmap_test::MakeBmp;

constexpr int kSide = 4;

// A few colours in every channel's range, different in each pixel.
uint32_t Channel(int x, int y, int c) {
  return static_cast<uint32_t>((x * 5 + y * 3 + c * 7) % 16);
}

// The picture compiled as direct 24-bit colour, read back by the bitmap decoder, next to the
// same file through the picture decoder.
void ExpectSameColours(const std::vector<uint8_t>& bmp) {
  CompileOptions o;
  o.kind = BitmapKind::kDirect24;
  std::vector<uint8_t> palm;
  const Status compiled = CompileBitmap(bmp, "bmp", o, palm);
  ASSERT_TRUE(compiled.ok()) << compiled.reason();
  std::vector<PalmBitmapInfo> chain;
  ASSERT_TRUE(ParsePalmBitmapChain(palm, chain).ok());
  PalmPicture picture;
  ASSERT_TRUE(DecodePalmBitmap(palm, chain[0], picture).ok());
  Image decoded;
  ASSERT_TRUE(DecodeToImage(DecodeBmp, bmp, decoded).ok());
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      EXPECT_EQ(picture.At(x, y), decoded.GetPixelColour(x, kSide - 1 - y)) << x << "," << y;
    }
  }
}

TEST(BmpAsDecoded, BitFieldMasksOfAnyLayout) {
  const struct {
    const char* name;
    uint16_t bits;
    std::vector<uint32_t> masks;  // red, green, blue
  } cases[] = {
      {"Rgbx32", 32, {0xFF000000, 0x00FF0000, 0x0000FF00}},
      {"Bgr32", 32, {0x000000FF, 0x0000FF00, 0x00FF0000}},
      {"FourFourFour16", 16, {0x0F00, 0x00F0, 0x000F}},
      {"TwelveBitsHigh16", 16, {0xF000, 0x0F00, 0x00F0}},
  };
  // (5-5-5 and 5-6-5 keep the compiler's own widening of 5 and 6 bits, a few levels from
  // the decoder's: bmp_kinds_test covers them.)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BmpFixture f;
    f.width = kSide;
    f.height = kSide;
    f.bitCount = c.bits;
    f.compression = 3;
    f.masks = c.masks;
    f.sample = [&c](int x, int y) {
      uint32_t v = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const uint32_t mask = c.masks[static_cast<size_t>(ch)];
        const int shift = __builtin_ctz(mask);
        v |= ((Channel(x, y, ch) * 0x11u) << shift) & mask;  // the channel's top bits vary
      }
      return v;
    };
    ExpectSameColours(MakeBmp(f));
  }
}

// A gap between the palette and the pixels, which the pixel offset passes over.
TEST(BmpAsDecoded, PixelsStartAtTheFileHeadersOffset) {
  BmpFixture f;
  f.width = kSide;
  f.height = kSide;
  f.bitCount = 24;
  f.sample = [](int x, int y) {
    return (Channel(x, y, 0) << 20) | (Channel(x, y, 1) << 12) | (Channel(x, y, 2) << 4);
  };
  std::vector<uint8_t> bmp = MakeBmp(f);
  const uint32_t offset = LoadLe32(&bmp[10]);
  bmp.insert(bmp.begin() + offset, 32, uint8_t{0xAB});
  StoreLe32(&bmp[10], offset + 32);
  StoreLe32(&bmp[2], static_cast<uint32_t>(bmp.size()));
  ExpectSameColours(bmp);
}

TEST(BmpAsDecoded, AnOffsetOutsideTheFileOrInsideTheHeadersIsRefused) {
  BmpFixture f;
  f.bitCount = 24;
  const std::vector<uint8_t> good = MakeBmp(f);
  const struct {
    uint32_t offset;
    std::string reason;
  } cases[] = {
      {static_cast<uint32_t>(good.size() + 1),
       "BMP pixel offset " + std::to_string(good.size() + 1) + " lies past the end of the file (" +
           std::to_string(good.size()) + " bytes)"},
      {20, "BMP pixel offset 20 lies inside the headers and palette, which end at 54"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bmp = good;
    StoreLe32(&bmp[10], c.offset);
    std::vector<uint8_t> out;
    const Status s = CompileBitmap(bmp, "bmp", {}, out);
    EXPECT_EQ(s.kind(), StatusKind::kMalformed);
    EXPECT_EQ(s.reason(), c.reason);
  }
}

}  // namespace
}  // namespace pictavo
