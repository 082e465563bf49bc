// pbitm, XBM and PNM input.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/compiler.h"

namespace pictavo {
namespace {

// Text inputs are compiled in memory and the resulting bytes are checked against header fields and
// pixel rows worked out by hand. Compile turns a string into bytes, runs CompileBitmap and returns
// a Compiled, whose accessors join big-endian header bytes or cut the header off. Compile expects
// success, so the tests of refused input call CompileBitmap themselves and look at the Status and
// the untouched output. The XBM and PNM reading rules are mostly tables, one row per rule.
struct Compiled {
  std::vector<uint8_t> bytes;
  int rowBytes() const { return (bytes[4] << 8) | bytes[5]; }
  int width() const { return (bytes[0] << 8) | bytes[1]; }
  int height() const { return (bytes[2] << 8) | bytes[3]; }
  // The data block behind the 16-byte header.
  std::vector<uint8_t> data() const { return {bytes.begin() + 16, bytes.end()}; }
};

Compiled Compile(const std::string& text, const char* ext, BitmapKind kind = BitmapKind::kColor8,
                 bool withColorTable = false) {
  CompileOptions o;
  o.kind = kind;
  o.withColorTable = withColorTable;
  Compiled c;
  const Status s = CompileBitmap(std::vector<uint8_t>(text.begin(), text.end()), ext, o, c.bytes);
  // A non-fatal check, because gtest's ASSERT macros return without a value and cannot stand in a
  // function that returns one.
  EXPECT_TRUE(s.ok()) << s.reason();
  // After a failed compile the output may be empty. Filling it to 16 bytes keeps the accessors in
  // range, and data() then gives an empty vector.
  if (c.bytes.size() < 16) c.bytes.resize(16, 0);
  return c;
}

TEST(Pbitm, LinesBlankLinesAndLineEnds) {
  const Compiled c = Compile("x-x\r\n--\n\n x", "pbitm", BitmapKind::kDirect32);  // kind ignored
  EXPECT_EQ(c.width(), 3);
  EXPECT_EQ(c.height(), 4);
  EXPECT_EQ(c.rowBytes(), 2);
  EXPECT_EQ(c.bytes[8], 0);  // pixelSize
  // The longest line sets the width, and each 3-pixel row is padded to 16 bits. An x sets a bit,
  // while a dash, a space and a missing character leave it clear: x-x is 101 and gives 0xA0, the
  // empty third line gives zeros, and a space then x gives 0x40.
  EXPECT_EQ(c.data(), (std::vector<uint8_t>{0xA0, 0, 0, 0, 0, 0, 0x40, 0}));
}

TEST(Pbitm, FinalLineEndStartsNoLineAndLoneCarriageReturnsEndLines) {
  EXPECT_EQ(Compile("x\n", "pbitm").height(), 1);
  // The second line end closes an empty line, so that line counts as a row.
  EXPECT_EQ(Compile("x\n\n", "pbitm").height(), 2);
  const Compiled c = Compile("xxxxxxxxxxxxxxxxx\rx", "pbitm");
  EXPECT_EQ(c.width(), 17);
  EXPECT_EQ(c.height(), 2);
  // 17 bits round up to 32, so a row takes 4 bytes. The 17th pixel is the top bit of byte 2, and
  // the second row starts at byte 4.
  EXPECT_EQ(c.rowBytes(), 4);
  EXPECT_EQ(c.data()[2], 0x80);
  EXPECT_EQ(c.data()[4], 0x80);
}

const char* const kXbm10x2 =
    "#define img_width 10\n"
    "#define img_height 2\n"
    "static unsigned char img_bits[] = {\n"
    "   0x01, 0x02, 0x03, 0x00 };\n";

TEST(Xbm, RowsOfTwoXbmBytes) {
  const Compiled c = Compile(kXbm10x2, "xbm");
  EXPECT_EQ(c.width(), 10);
  EXPECT_EQ(c.height(), 2);
  EXPECT_EQ(c.rowBytes(), 2);
  // XBM keeps the leftmost pixel in the lowest bit, so each byte is mirrored: 0x01 becomes 0x80,
  // and 0x02 in the second byte, which is pixel 9, becomes 0x40.
  EXPECT_EQ(c.data(), (std::vector<uint8_t>{0x80, 0x40, 0xC0, 0x00}));
}

TEST(Xbm, RowsOfOneXbmByteLeaveThePalmRowsLastByteZero) {
  const Compiled c = Compile(
      "#define a_width 8\n#define a_height 2\nstatic char a_bits[] = {\n0x01, 0xff};\n", "xbm");
  // One input byte fills half of a 16-bit row. Copying the input bytes straight through would put
  // 0xFF in the first row's padding.
  EXPECT_EQ(c.data(), (std::vector<uint8_t>{0x80, 0x00, 0xFF, 0x00}));
}

TEST(Xbm, BitOrderReversedAndUpperCaseHex) {
  const Compiled c = Compile(
      "#define a_width 16\n#define a_height 1\nstatic unsigned char a_bits[] = {\n0xAB,0x0f};",
      "xbm");
  // 0xAB is 10101011, which reads 11010101 or 0xD5 backwards; 0x0F becomes 0xF0.
  EXPECT_EQ(c.data(), (std::vector<uint8_t>{0xD5, 0xF0}));
}

struct XbmNameCase {
  const char* name;
  const char* text;
  int width;  // 0: the text gives no bitmap
};
// A name counts by what follows its last underscore, or as a whole when it has none: my_img_width
// ends in width, but imgwidth is a different word.
const XbmNameCase kXbmNames[] = {
    {"SuffixAfterLastUnderscore", "#define my_img_width 16\n#define h_height 1\n", 16},
    {"NoUnderscoreWholeNameMustMatch", "#define imgwidth 16\n#define h_height 1\n", 0},
    {"BareNameMatches", "#define width 9\n#define height 1\n", 9},
    {"NumberOnTheNextLine", "#define a_width\n 11\n#define a_height 1\n", 11},
    {"IndentedDefineCounts", " #define a_width 16\n#define a_height 1\n", 16},
    {"WordInsideAnotherIsNoDefine", "x#define a_width 16\n#define a_height 1\n", 0},
};

TEST(Xbm, DefineNames) {
  for (const XbmNameCase& c : kXbmNames) {
    SCOPED_TRACE(c.name);
    // One value is fewer than the two bytes that a row of 9, 11 or 16 pixels takes, so the
    // accepted rows also depend on a short array being taken.
    const std::string text = std::string(c.text) + "static char a_bits[] = {\n0x00 };\n";
    std::vector<uint8_t> out;
    const Status s = CompileBitmap(std::vector<uint8_t>(text.begin(), text.end()), "xbm", {}, out);
    if (c.width == 0) {
      EXPECT_FALSE(s.ok());
      EXPECT_TRUE(out.empty());
    } else {
      ASSERT_TRUE(s.ok()) << s.reason();
      EXPECT_EQ((out[0] << 8) | out[1], c.width);
    }
  }
}

// The values are read wherever they stand, in each form an XBM file takes; the bytes are
// the Palm rows (bit 7 the leftmost pixel, rows padded to 16 bits).
TEST(Xbm, ValuesWhereverTheyStand) {
  const struct {
    const char* name;
    const char* text;
    // In the case of shorts, 20 pixels make a 4-byte row. Bits 0 and 15 of 0x8001 are pixels 0 and
    // 15, giving 0x80 0x01, and 0x0003 sets pixels 16 and 17, giving 0xC0 0x00.
    std::vector<uint8_t> data;
  } cases[] = {
      {"OnTheDeclarationLine",
       "#define a_width 8\n#define a_height 2\nstatic char a_bits[] = { 0x01,\n 0xff };\n",
       {0x80, 0x00, 0xFF, 0x00}},
      {"OneLine",
       "#define a_width 8 #define a_height 2 static char a_bits[] = {0x01,0x03};",
       {0x80, 0x00, 0xC0, 0x00}},
      {"X10ShortsOfSixteenPixels",
       "#define a_width 20\n#define a_height 1\nstatic short a_bits[] = {\n 0x8001, 0x0003 };\n",
       {0x80, 0x01, 0xC0, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    const std::string text = c.text;
    const Status s = CompileBitmap(std::vector<uint8_t>(text.begin(), text.end()), "xbm", {}, out);
    ASSERT_TRUE(s.ok()) << s.reason();
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 16, out.end()), c.data);
  }
}

TEST(Xbm, SizesThatAreNoSizesAreSaid) {
  const std::string text = "#define a_width -8\n#define a_height 2\nstatic char a_bits[] = {0};";
  std::vector<uint8_t> out;
  const Status s = CompileBitmap(std::vector<uint8_t>(text.begin(), text.end()), "xbm", {}, out);
  // The message quotes both numbers, although only the width is out of range.
  EXPECT_EQ(s.reason(), "XBM: the size -8x2 is not a size");
}

// One row per reading rule: the input, the kind asked for, and the bytes expected in the
// data block from `at` on (the whole block when `whole`).
struct PnmCase {
  const char* name;
  // A std::string built with an explicit length keeps zero bytes among raw samples, where a plain
  // literal would end at the first one.
  std::string text;
  const char* extension;
  BitmapKind kind;
  bool withColorTable;
  std::vector<uint8_t> expected;
  // When false, only as many bytes as expected holds are compared, so row padding after them goes
  // unchecked.
  bool whole = false;
  size_t at = 0;
  int version = 0;  // checked when not 0
};

// clang-format off
const PnmCase kPnmCases[] = {
    {"P1TextBitsAndComment", "P1\n# a comment\n2 1\n0 1\n", "pbm", BitmapKind::kGrey1, false,
     {0x40, 0x00}, true},
    {"P1DigitsNeedNoSeparators", "P1 4 1 0101", "pbm", BitmapKind::kGrey1, false, {0x50}},
    {"P5GreyThresholdForOneBit", std::string("P5 4 1 255\n") + std::string("\x80\x7F\xFF\0", 4),
     "pgm", BitmapKind::kGrey1, false, {0b01010000}},
    {"P2SixteenGreyLevels", "P2 3 1 15\n15 0 8\n", "pgm", BitmapKind::kGrey4, false, {0x0F, 0x70}},
    // Colours become grey by weights; equal channels are taken as they stand. Red: grey 76
    // -> level (76*3+127)/255 = 1 -> value 2; 100 -> level 1 -> value 2.
    {"P3FourGreyLevelsAndColourWeights", "P3 2 1 255\n255 0 0  100 100 100\n", "ppm",
     BitmapKind::kGrey2, false, {0b10100000}},
    {"P4RowsStartOnNewBytes", std::string("P4 3 2\n") + "\xA0\x40", "pbm", BitmapKind::kGrey1, false,
     {0xA0, 0x00, 0x40, 0x00}, true},
    {"P6NearestSystemColour", std::string("P6 2 1 255\n") + std::string("\0\0\0\xFF\xFF\xFF", 6),
     "ppm", BitmapKind::kColor8, false, {255, 0}, true, 0, 2},
    {"SmallColourTableAndOddRowPadding", "P3 3 1 1\n1 1 1 0 0 0 1 1 1\n", "ppm", BitmapKind::kColor8,
     true, {0, 2, 0, 255, 255, 255, 1, 0, 0, 0, 0, 1, 0, 0}, true},
    // Above a maxval of 255 each raw sample takes two bytes, most significant first.
    {"P5SixteenBitSamples", std::string("P5 2 1 65535\n") + std::string("\xFF\xFF\0\0", 4),
     "pgm", BitmapKind::kGrey1, false, {0b01000000}},
};
// clang-format on

class PnmReading : public ::testing::TestWithParam<PnmCase> {};

// Palm values run from white at 0 to black at the top, the reverse of PNM grey. With a maxval of
// 15, samples 15, 0 and 8 become 0, 15 and 7, packed as 0x0F 0x70. In one bit, 0x80 falls on the
// white side and 0x7F on the black.
TEST_P(PnmReading, GivesTheExpectedData) {
  const PnmCase& c = GetParam();
  const Compiled compiled = Compile(c.text, c.extension, c.kind, c.withColorTable);
  const std::vector<uint8_t> d = compiled.data();
  if (c.whole) {
    EXPECT_EQ(d, c.expected);
  } else {
    // Fatal, because the iterators below would run past the end of a shorter block.
    ASSERT_GE(d.size(), c.at + c.expected.size());
    EXPECT_EQ(
        std::vector<uint8_t>(d.begin() + static_cast<std::ptrdiff_t>(c.at),
                             d.begin() + static_cast<std::ptrdiff_t>(c.at + c.expected.size())),
        c.expected);
  }
  if (c.version != 0) {
    EXPECT_EQ(compiled.bytes[9], c.version);
  }
}

INSTANTIATE_TEST_SUITE_P(Pnm, PnmReading, ::testing::ValuesIn(kPnmCases),
                         [](const ::testing::TestParamInfo<PnmCase>& row) {
                           // gtest takes only letters, digits and underscores in a test name and
                           // needs each to be unique, which binds the names in kPnmCases too.
                           return std::string(row.param.name);
                         });

// What netpbm refuses is refused, with what is wrong in it; the text is never read past.
TEST(Pnm, RefusesWhatNetpbmRefuses) {
  const struct {
    std::string text;
    // The counts follow from the header: 4x8 grey needs 32 bytes, two RGB pixels need 6, two
    // 16-bit samples need 4, and two rows of 9 bits need 4 because each row starts on a new byte.
    const char* reason;
  } cases[] = {
      {std::string("P5 4 8 255\n") + std::string("\1\2", 2),
       "PNM: the pixel data ends early (2 of 32 bytes)"},
      {std::string("P6 2 1 255\n") + std::string("\0\0\0\xFF", 4),
       "PNM: the pixel data ends early (4 of 6 bytes)"},
      {std::string("P5 2 1 65535\n") + std::string("\xFF\xFF\0", 3),
       "PNM: the pixel data ends early (3 of 4 bytes)"},
      {"P4 9 2\n\xFF\xFF\xFF", "PNM: the pixel data ends early (3 of 4 bytes)"},
      {"P3 2 1 255\n1 2 3 4", "PNM: the pixel data ends early (4 of 6 samples)"},
      {"P2 4 1 255\n255", "PNM: the pixel data ends early (1 of 4 samples)"},
      {"P1 3 1\n0 2 1", "PNM: a '2' among the pixels, where 0 or 1 belongs"},
      {"P2 2 1 15\n3 x", "PNM: a 'x' among the pixels, where a number belongs"},
      {"P2 2 1 15\n3 16", "PNM: a sample of 16 is above the maxval 15"},
      {"P3 1 1 15\n99999 0 15\n", "PNM: a sample of 99999 is above the maxval 15"},
      {"P5 -4 1 255\n\0", "PNM: the width is not a number (a '-')"},
      {"P5", "PNM: the header ends before its width"},
      {"P2 3 1", "PNM: the header ends before its maxval"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    const Status s =
        CompileBitmap(std::vector<uint8_t>(c.text.begin(), c.text.end()), "pnm", {}, out);
    EXPECT_EQ(s.kind(), StatusKind::kMalformed) << c.text;
    EXPECT_EQ(s.reason(), c.reason) << c.text;
  }
}

TEST(Pnm, P6ColourTableInOrderOfFirstAppearance) {
  std::string p6 = "P6 300 1 255\n";
  for (int i = 0; i < 300; ++i) {
    // Red counts to 255 and green then steps to 1, so all 300 pixels have different colours, 44
    // more than a table can hold.
    p6 += static_cast<char>(i % 256);
    p6 += static_cast<char>(i / 256);
    p6 += static_cast<char>(7);
  }
  const Compiled c = Compile(p6, "ppm", BitmapKind::kColor8, true);
  const std::vector<uint8_t> d = c.data();
  EXPECT_EQ(c.bytes[6], 0x40);  // hasColorTable
  // The table is a 2-byte count and 256 entries of 4 bytes, 1026 in all, followed by one row of
  // 300 indices.
  ASSERT_EQ(d.size(), 1026u + 300u);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[1], 0);
  // The last entry is its own index, then the red, green and blue of pixel 255.
  EXPECT_EQ((std::vector<uint8_t>(d.begin() + 2 + 4 * 255, d.begin() + 2 + 4 * 256)),
            (std::vector<uint8_t>{255, 255, 0, 7}));
  EXPECT_EQ(d[1026 + 0], 0);
  EXPECT_EQ(d[1026 + 255], 255);
  EXPECT_EQ(d[1026 + 256], 0);  // colours after the 256th take index 0
  EXPECT_EQ(d[1026 + 299], 0);
}

TEST(Pnm, KindsPnmDoesNotGiveAreEmpty) {
  for (BitmapKind kind :
       {BitmapKind::kColor4, BitmapKind::kDirect16, BitmapKind::kDirect24, BitmapKind::kDirect32}) {
    const Compiled c = Compile("P2 2 2 255\n1 2 3 4\n", "pgm", kind);
    // The compile succeeds but gives a header alone. Filler from Compile would have this size too,
    // so the status check in there matters as well.
    EXPECT_EQ(c.bytes.size(), 16u);
    EXPECT_EQ(c.bytes[8], 0);
    EXPECT_EQ(c.rowBytes(), 0);
  }
}

TEST(Pnm, TransparentIndexOnly) {
  CompileOptions o;
  o.kind = BitmapKind::kGrey1;
  o.transparency = {TransparencyMode::kIndex, 1, 0, 0};
  const std::string pbm = "P1 1 1 1";
  std::vector<uint8_t> out;
  ASSERT_TRUE(CompileBitmap(std::vector<uint8_t>(pbm.begin(), pbm.end()), "pbm", o, out).ok());
  EXPECT_EQ(out[6], 0x20);
  EXPECT_EQ(out[12], 1);
  // The same record now holds a colour. PNM input takes no transparent colour, so the flag stays
  // clear.
  o.transparency = {TransparencyMode::kColor, 1, 2, 3};
  out.clear();
  ASSERT_TRUE(CompileBitmap(std::vector<uint8_t>(pbm.begin(), pbm.end()), "pbm", o, out).ok());
  EXPECT_EQ(out[6], 0x00);
}

}  // namespace
}  // namespace pictavo
