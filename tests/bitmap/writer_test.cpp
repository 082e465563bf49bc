// Headers, next-bitmap offsets, padding and the length+CRC frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap_writer.h"
#include "bitmap/compiler.h"
#include "bitmap/emit_picture.h"
#include "bitmap/palm_format.h"
#include "support/bmp_fixture.h"

namespace pictavo {
namespace {

// Finished bytes are read back at fixed offsets through Be16 and Be32 and compared with sizes and
// fields worked out by hand. Some tests run the whole path from input to output through Compile,
// where the density chooses between the 16-byte and the 24-byte header. Others build a PalmBitmap
// by hand and give it to WriteBitmap or EmitPicture, so that sizes and field values can be chosen
// freely.
uint32_t Be16(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 8) | b[at + 1];
}
// Joins two big-endian halves: 12 34 56 78 gives 0x12345678. There is no bounds check, so four
// bytes must exist from the given offset.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (Be16(b, at) << 16) | Be16(b, at + 2);
}

// A failed compile is recorded but does not stop the test, and the output comes back as it is,
// with no filler up to a header's size.
std::vector<uint8_t> Compile(const std::vector<uint8_t>& input, const char* ext,
                             const CompileOptions& o) {
  std::vector<uint8_t> out;
  const Status s = CompileBitmap(input, ext, o, out);
  EXPECT_TRUE(s.ok()) << s.reason();
  return out;
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Crc16, XmodemCheckValueAndSixteenBitCount) {
  const std::vector<uint8_t> check = Text("123456789");
  EXPECT_EQ(Crc16(0, 9, check), 0x31C3);
  // A count of zero gives back the starting value.
  EXPECT_EQ(Crc16(0, 0, check), 0);
  // The count is a 16-bit quantity: 65536 + 9 covers nine bytes only.
  std::vector<uint8_t> longer = check;
  // The 0xAA filler would change the result if any byte after the ninth were covered.
  longer.resize(65536 + 9, 0xAA);
  EXPECT_EQ(Crc16(0, 65536 + 9, longer), 0x31C3);
  // Continuing from a value is the same as one pass.
  EXPECT_EQ(Crc16(Crc16(0, 4, check), 5, std::span<const uint8_t>(check).subspan(4)), 0x31C3);
}

TEST(EmitPicture, VersionTwoPictureWalksSixteenSlots) {
  PalmBitmap b;
  b.width = 0x1234;
  b.height = 2;
  b.rowBytes = 4;
  b.compressed = 1;
  b.hasTransparency = 1;
  b.noDither = 1;
  b.pixelSize = 8;
  b.version = 2;
  b.nextDepthOffset = 0xABCD;
  b.transparentIndex = 0x1FF;  // low 8 bits only
  const auto slots = b.HeaderSlots();
  // Without a sink nothing is written and only the size is counted.
  EXPECT_EQ(EmitPicture(slots, kV2HeaderPicture, nullptr, nullptr), 16u);
  std::vector<uint8_t> out;
  OutputSink sink(out);
  EXPECT_EQ(EmitPicture(slots, kV2HeaderPicture, nullptr, &sink), 16u);
  // Flag byte 0xA1 is compressed 0x80, transparency 0x20 and no-dither 0x01. The 16-bit fields
  // come out high byte first.
  const std::vector<uint8_t> expected = {0x12, 0x34, 0,    2,    0,    4, 0xA1, 0x00,
                                         8,    2,    0xAB, 0xCD, 0xFF, 0, 0,    0};
  EXPECT_EQ(out, expected);
}

TEST(EmitPicture, OtherItems) {
  const int32_t record[] = {7, 1, 0, 1, 0x55, 0x66};
  std::vector<uint8_t> out;
  OutputSink sink(out);
  int32_t placeholder = 0;
  // p stores slot 0 and writes a zero long; t packs bits; s skips; counts of two digits.
  const uint32_t n = EmitPicture(record, "p,t,t,zt6,s,b,zw12,q", &placeholder, &sink);
  EXPECT_EQ(placeholder, 7);
  EXPECT_EQ(n, 4u + 1u + 1u + 24u);
  ASSERT_EQ(out.size(), 30u);
  EXPECT_EQ(Be32(out, 0), 0u);
  EXPECT_EQ(out[4], 0x80);  // bits 1, 0 then six zero bits
  EXPECT_EQ(out[5], 0x55);  // slot 3 skipped
  EXPECT_EQ(out[29], 0);
  EXPECT_EQ(EmitPicture(record, kV3HeaderPicture, nullptr, nullptr), 24u);
}

// A 9x3 picture, one bit per pixel, as every kind of header carries it.
std::vector<uint8_t> SmallBmp() {
  bitmap_test::BmpFixture f;
  // Nine pixels fill no whole number of 16-bit units at most depths, so the row padding shows.
  f.width = 9;
  f.height = 3;
  f.bitCount = 24;
  f.sample = [](int x, int y) { return (x + y) % 2 ? 0x000000u : 0xFFFFFFu; };
  return bitmap_test::MakeBmp(f);
}

struct HeaderCase {
  BitmapKind kind;
  uint8_t pixelSize;
  uint8_t version;  // in a version-2 header
  uint16_t flags;
  // Rows are rounded up to 16 bits: 9 pixels of 2 bits are 18 bits, so 4 bytes, and 9 of 24 bits
  // are 27 bytes, so 28. The direct kinds put 8 bytes of directInfo before the rows.
  size_t dataBytes;  // density 72
};
constexpr HeaderCase kHeaderCases[] = {
    {BitmapKind::kGrey1, 1, 1, 0x0000, 3 * 2},
    {BitmapKind::kGrey2, 2, 1, 0x0000, 3 * 4},
    {BitmapKind::kGrey4, 4, 1, 0x0000, 3 * 6},
    {BitmapKind::kColor4, 4, 1, 0x0000, 3 * 6},
    {BitmapKind::kColor8, 8, 2, 0x0000, 3 * 10},
    {BitmapKind::kDirect16, 16, 2, 0x0400, 8 + 3 * 18},
    {BitmapKind::kDirect24, 24, 2, 0x0400, 8 + 3 * 28},
    {BitmapKind::kDirect32, 32, 2, 0x0400, 8 + 3 * 36},
};

TEST(Headers, VersionTwoAndThreeForEveryKind) {
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(std::string("kind ") + static_cast<char>(c.kind));
    CompileOptions o;
    o.kind = c.kind;
    const std::vector<uint8_t> v2 = Compile(SmallBmp(), "bmp", o);
    ASSERT_GE(v2.size(), 16u);
    EXPECT_EQ(Be16(v2, 0), 9u);
    EXPECT_EQ(Be16(v2, 2), 3u);
    EXPECT_EQ(Be16(v2, 6), c.flags);
    EXPECT_EQ(v2[8], c.pixelSize);
    EXPECT_EQ(v2[9], c.version);
    EXPECT_EQ(v2.size(), 16 + c.dataBytes + c.dataBytes % 2);

    o.density = 144;
    const std::vector<uint8_t> v3 = Compile(SmallBmp(), "bmp", o);
    const size_t rows = c.dataBytes - (c.flags ? 8 : 0);  // no directInfo in version 3
    // The total is rounded up to a multiple of 4. For kDirect16 the rows are 54 bytes, and 24 + 54
    // = 78 becomes 80.
    ASSERT_EQ(v3.size(), (24 + rows + 3) / 4 * 4);
    EXPECT_EQ(Be16(v3, 4), Be16(v2, 4));
    EXPECT_EQ(v3[8], c.pixelSize);
    EXPECT_EQ(v3[9], 3);
    EXPECT_EQ(v3[10], 24);
    EXPECT_EQ(v3[11], c.pixelSize > 8 ? 1 : 0);
    EXPECT_EQ(v3[12], 0);
    EXPECT_EQ(v3[13], 0);
    EXPECT_EQ(Be16(v3, 14), 144u);
    EXPECT_EQ(Be32(v3, 16), 0u);
    EXPECT_EQ(Be32(v3, 20), 0u);
  }
}

TEST(Headers, TextInputsGiveVersionZeroAndPixelSizeZero) {
  CompileOptions o;
  const std::vector<uint8_t> v2 = Compile(Text("x-x\n"), "pbitm", o);
  ASSERT_EQ(v2.size(), 18u);
  EXPECT_EQ(v2[8], 0);
  EXPECT_EQ(v2[9], 0);
  o.density = 144;
  const std::vector<uint8_t> v3 = Compile(Text("x-x\n"), "pbitm", o);
  // The single row takes 2 bytes, and 24 + 2 is padded to 28; the shorter header above needs no
  // padding.
  ASSERT_EQ(v3.size(), 28u);
  EXPECT_EQ(v3[8], 0);
  EXPECT_EQ(v3[11], 0);
}

TEST(Headers, SixteenBitTransparentColour) {
  CompileOptions o;
  o.kind = BitmapKind::kDirect16;
  o.transparency = {TransparencyMode::kColor, 255, 0, 255};
  const std::vector<uint8_t> v2 = Compile(SmallBmp(), "bmp", o);
  // 0x2000 marks transparency and 0x0400 a direct kind.
  EXPECT_EQ(Be16(v2, 6), 0x2400u);
  const std::vector<uint8_t> directInfo = {5, 6, 5, 0, 0, 0xFF, 0, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(v2.begin() + 16, v2.begin() + 24), directInfo);
  o.density = 144;
  const std::vector<uint8_t> v3 = Compile(SmallBmp(), "bmp", o);
  EXPECT_EQ(Be16(v3, 6), 0x2400u);
  // The version 3 header holds the colour in the pixel's own format. In 5-6-5 bits magenta is
  // 0xF800 for red plus 0x1F for blue; at 24 bits it stays 0xFF00FF.
  EXPECT_EQ(Be32(v3, 16), 0xF81Fu);
  o.kind = BitmapKind::kDirect24;
  EXPECT_EQ(Be32(Compile(SmallBmp(), "bmp", o), 16), 0xFF00FFu);
  // TransparentIndex is not for the direct kinds.
  o.transparency = {TransparencyMode::kIndex, 5, 0, 0};
  EXPECT_EQ(Be16(Compile(SmallBmp(), "bmp", o), 6), 0x0400u);
}

TEST(Headers, PaletteKindTransparentIndexReachesBothHeaders) {
  CompileOptions o;
  o.kind = BitmapKind::kColor4;
  // In index mode only the first number counts; the two 99s must have no effect.
  o.transparency = {TransparencyMode::kIndex, 7, 99, 99};
  const std::vector<uint8_t> v2 = Compile(SmallBmp(), "bmp", o);
  EXPECT_EQ(Be16(v2, 6), 0x2000u);
  EXPECT_EQ(v2[12], 7);
  o.density = 144;
  EXPECT_EQ(Be32(Compile(SmallBmp(), "bmp", o), 16), 7u);
  // The colour is matched against the kind's table: magenta is entry 8 of the 16 colours.
  o.transparency = {TransparencyMode::kColor, 250, 5, 250};
  // Each channel is 5 away from pure magenta, so the match is to the nearest entry and need not be
  // exact.
  EXPECT_EQ(Be32(Compile(SmallBmp(), "bmp", o), 16), 8u);
  // The grey kinds ignore transparency; a mode-0 record is no transparency whatever it holds.
  o.kind = BitmapKind::kGrey4;
  EXPECT_EQ(Be16(Compile(SmallBmp(), "bmp", o), 6), 0u);
  o.kind = BitmapKind::kColor8;
  o.transparency = {TransparencyMode::kNone, 1, 2, 3};
  const std::vector<uint8_t> withJunk = Compile(SmallBmp(), "bmp", o);
  o.transparency = {};
  EXPECT_EQ(withJunk, Compile(SmallBmp(), "bmp", o));
}

// A bitmap whose data block is 57601 bytes: the odd size the next offsets round up.
PalmBitmap OddBlock() {
  PalmBitmap b;
  b.width = 57601;
  b.height = 1;
  b.rowBytes = 57601;  // not even; only the block size matters here
  b.pixelSize = 1;
  // The fill is not zero, so a padding byte can be told from data.
  b.data.assign(57601, 0x5A);
  b.dataSize = 57601;
  return b;
}

WriteOptions Layout(int32_t density, bool hasNextBitmap) {
  WriteOptions w;
  w.density = density;
  w.hasNextBitmap = hasNextBitmap;
  return w;
}

TEST(NextBitmap, VersionTwoGrowsTheBlockToAMultipleOfFour) {
  PalmBitmap b = OddBlock();
  std::vector<uint8_t> out;
  ASSERT_TRUE(WriteBitmap(b, Layout(kDensityLow, true), out).ok());
  // This offset counts units of 4 bytes: 57601 grows to 57604, and (16 + 57604) / 4 = 14405.
  EXPECT_EQ(Be16(out, 10), 14405u);
  EXPECT_EQ(out.size(), 16u + 57604u);
  EXPECT_EQ(out.back(), 0);
  EXPECT_TRUE(b.data.empty());  // the writer releases the block
}

TEST(NextBitmap, VersionThreeCountsBytesFromTheHeader) {
  PalmBitmap b = OddBlock();
  std::vector<uint8_t> out;
  ASSERT_TRUE(WriteBitmap(b, Layout(144, true), out).ok());
  // 24 + 57601 = 57625 rounds up to 57628, stored in bytes because this field has 32 bits.
  EXPECT_EQ(Be32(out, 20), 57628u);
  EXPECT_EQ(out.size(), 57628u);
}

TEST(NextBitmap, WithoutTheRequestTheOffsetStaysZero) {
  PalmBitmap b = OddBlock();
  std::vector<uint8_t> out;
  ASSERT_TRUE(WriteBitmap(b, Layout(kDensityLow, false), out).ok());
  EXPECT_EQ(Be16(out, 10), 0u);
  // With no bitmap to follow, the block is padded only to an even size.
  EXPECT_EQ(out.size(), 16u + 57602u);
}

TEST(NextBitmap, VersionTwoOffsetThatCannotBeRepresentedIsRefused) {
  PalmBitmap b;
  b.width = 2;
  b.height = 1;
  b.rowBytes = 2;
  // (16 + 262144) / 4 = 65540, more than the 16-bit offset field can hold.
  b.data.assign(4 * 0x10000, 0);
  b.dataSize = static_cast<int32_t>(b.data.size());
  std::vector<uint8_t> out = {1, 2, 3};
  EXPECT_FALSE(WriteBitmap(b, Layout(kDensityLow, true), out).ok());
  // A refused write leaves the caller's buffer as it was.
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
}

struct FrameCase {
  const char* name;
  int32_t density;
  std::string pbitm;
};

TEST(Frame, LengthExcludesTheFrameAndIncludesPadding) {
  const FrameCase cases[] = {
      {"v2", kDensityLow, "x\n"},
      {"v3", 144, "x\n"},
      {"v3TwoRows", 144, "x\nx\nx\n"},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    CompileOptions o;
    o.density = c.density;
    const std::vector<uint8_t> plain = Compile(Text(c.pbitm), "pbitm", o);
    o.withLengthAndCrc = true;
    const std::vector<uint8_t> framed = Compile(Text(c.pbitm), "pbitm", o);
    ASSERT_GE(framed.size(), 6u);
    // The frame's 6 bytes count towards the alignment of the whole output.
    EXPECT_EQ(framed.size() % (c.density == kDensityLow ? 2 : 4), 0u);
    const uint32_t length = Be32(framed, 0);
    EXPECT_EQ(length, framed.size() - 6);
    const std::span<const uint8_t> body = std::span<const uint8_t>(framed).subspan(6);
    EXPECT_EQ(Be16(framed, 4), Crc16(0, length, body));
    // Header and data are those of the unframed bitmap.
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 16, body.begin()));
  }
}

TEST(Frame, CrcOfALongBitmapCoversLengthModulo65536) {
  bitmap_test::BmpFixture f;
  f.width = 300;
  f.height = 300;
  f.bitCount = 8;
  f.clrUsed = 1;
  f.palette = {{255, 255, 255}};
  f.sample = [](int x, int y) { return static_cast<uint32_t>(x * y); };
  CompileOptions o;
  o.withLengthAndCrc = true;
  o.withColorTable = true;
  const std::vector<uint8_t> framed = Compile(bitmap_test::MakeBmp(f), "bmp", o);
  const uint32_t length = Be32(framed, 0);
  // A shorter output would make the CRC check below pass without testing the wrap.
  ASSERT_GT(length, 65536u);
  EXPECT_EQ(length, framed.size() - 6);
  const std::span<const uint8_t> body = std::span<const uint8_t>(framed).subspan(6);
  // The length field keeps the full 32-bit size while the CRC count wraps: a length of 90016 would
  // have only its first 24480 bytes covered.
  EXPECT_EQ(Be16(framed, 4), Crc16(0, length % 65536, body));
}

}  // namespace
}  // namespace pictavo
