// Input the converters cannot read inside the file is refused, and nothing is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/compiler.h"
#include "support/bmp_fixture.h"

namespace pictavo {
namespace {

using bitmap_test::BmpFixture;
using bitmap_test::MakeBmp;

// Writes v low byte first over four bytes that must already exist, without growing the buffer.
// Put32(b, 18, 0x7FFFFFFF) leaves FF FF FF 7F at offsets 18 to 21, the order BMP header fields
// use.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> GoodBmp8() {
  BmpFixture f;
  f.width = 5;
  f.height = 3;
  f.bitCount = 8;
  f.clrUsed = 4;
  f.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  f.sample = [](int x, int y) { return static_cast<uint32_t>((x + y) % 4); };
  return MakeBmp(f);
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// The defaults describe an ordinary request, so a row that sets just name, extension and input
// blames the input. The later fields are for rows where the options cause the refusal.
struct RefusedCase {
  const char* name;
  const char* extension;
  std::vector<uint8_t> input;
  BitmapKind kind = BitmapKind::kColor8;
  bool withColorTable = false;
  int32_t density = kDensityLow;
};

std::vector<RefusedCase> RefusedCases() {
  std::vector<RefusedCase> cases;
  // Hands edit a fresh copy of the good picture, so one case's damage cannot leak into the next.
  // The offsets patched below are those of the BMP headers: 14 info header size, 18 width, 22
  // height, 28 bit count, 30 compression, 46 colours used.
  auto bmp = [](auto edit) {
    std::vector<uint8_t> b = GoodBmp8();
    edit(b);
    return b;
  };
  // Edits the description before the file is built, where bmp patches bytes afterwards. The
  // starting point is a 3 by 2 picture of 24 bits, which has no palette.
  auto fixture = [](auto edit) {
    BmpFixture f;
    f.width = 3;
    f.height = 2;
    f.bitCount = 24;
    edit(f);
    return MakeBmp(f);
  };
  // The file header takes 14 bytes and the smallest info header used here 40, so 53 is one byte
  // short of both.
  cases.push_back({"BmpShorterThanHeaders", "bmp", bmp([](auto& b) { b.resize(53); })});
  // A BMP row is padded to a multiple of 4 bytes, so 5 pixels take 8. The byte dropped is padding
  // of the last stored row, and its loss must be refused as well.
  cases.push_back({"BmpPixelArrayCutShort", "bmp", bmp([](auto& b) { b.pop_back(); })});
  // 256 colours at 4 bytes each would need 1024 bytes, far more than this small file holds.
  cases.push_back({"BmpPaletteOutsideFile", "bmp", bmp([](auto& b) { Put32(b, 46, 256); })});
  // This is the largest signed 32-bit width, so rounding the row size up in 32-bit arithmetic
  // would overflow.
  cases.push_back({"BmpHugeWidth", "bmp", bmp([](auto& b) { Put32(b, 18, 0x7FFFFFFF); })});
  // With 8 bytes a row, 0x40000000 rows make 2^33 bytes. A product cut to 32 bits would be 0 and
  // seem to fit in the file.
  cases.push_back({"BmpHugeHeight", "bmp", bmp([](auto& b) { Put32(b, 22, 0x40000000); })});
  cases.push_back({"BmpZeroWidth", "bmp", bmp([](auto& b) { Put32(b, 18, 0); })});
  // Width is a signed field, so 0xFFFFFFFE reads as -2.
  cases.push_back({"BmpNegativeWidth", "bmp", bmp([](auto& b) { Put32(b, 18, 0xFFFFFFFE); })});
  cases.push_back({"BmpZeroHeight", "bmp", bmp([](auto& b) { Put32(b, 22, 0); })});
  // A negative height is how BMP marks rows stored from the top down; the converter is expected to
  // refuse that layout, not flip it.
  cases.push_back({"BmpTopDown", "bmp", fixture([](BmpFixture& f) { f.height = -2; })});
  // Taken as signed this size is -16, which would put whatever follows the info header at 14 - 16
  // = -2, before the start of the file.
  cases.push_back({"BmpHugeInfoHeader", "bmp", bmp([](auto& b) { Put32(b, 14, 0xFFFFFFF0); })});
  // 12 is the size of the old core header, whose width and height are 16-bit fields, so the usual
  // offsets would read the wrong values from it.
  cases.push_back({"BmpSmallInfoHeader", "bmp", bmp([](auto& b) { Put32(b, 14, 12); })});
  cases.push_back({"BmpPaletteBehindLongerHeader", "bmp", fixture([](BmpFixture& f) {
                     f.bitCount = 8;
                     f.infoSize = 108;
                     f.clrUsed = 1;
                     f.palette = {{1, 2, 3}};
                   })});
  // BMP pixels here come in 1, 4, 8, 16, 24 or 32 bits; these counts lie below, between and above
  // those. Both bytes of the field are set, low byte first.
  for (int bits : {0, 2, 3, 7, 12, 48, 64}) {
    cases.push_back({"BmpBitCount", "bmp", bmp([bits](auto& b) {
                       b[28] = static_cast<uint8_t>(bits);
                       b[29] = 0;
                     })});
  }
  // Compression 1 is run-length coding for 8 bits, 2 in the next case the one for 4 bits, and 4 an
  // embedded JPEG.
  cases.push_back({"BmpRle8", "bmp", bmp([](auto& b) { Put32(b, 30, 1); })});
  cases.push_back({"BmpRle4", "bmp", fixture([](BmpFixture& f) {
                     f.bitCount = 4;
                     f.compression = 2;
                   })});
  cases.push_back({"BmpJpegInside", "bmp", bmp([](auto& b) { Put32(b, 30, 4); })});
  cases.push_back({"BmpMasksOutsideFile", "bmp", fixture([](BmpFixture& f) {
                     f.bitCount = 16;
                     f.compression = 3;
                     f.width = 1;  // no masks written: one row of 4 bytes where 12 belong
                     f.height = 1;
                   })});
  // The empty edit keeps the 24-bit picture valid. It is refused because a colour table is asked
  // for and direct samples have no palette to supply one.
  cases.push_back({"BmpColourTableOfDirectSamples", "bmp", fixture([](BmpFixture&) {}),
                   BitmapKind::kColor8, true});
  // The picture itself is good, so the kind alone must cause the refusal. A cast can put any such
  // number into the enum, which is why the range has to be checked at run time; 'A' is the
  // character right after '@'.
  cases.push_back({"KindBelowRange", "bmp", GoodBmp8(), static_cast<BitmapKind>('8')});
  cases.push_back({"KindAboveRange", "bmp", GoodBmp8(), static_cast<BitmapKind>('A')});
  // Repeats the kind check through a text format, so it cannot live in the BMP path alone.
  cases.push_back({"KindOnTextInput", "pbitm", Text("x"), static_cast<BitmapKind>(0)});
  // Density is stored in a 16-bit header field, which ends at 65535.
  cases.push_back({"DensityTooLarge", "bmp", GoodBmp8(), BitmapKind::kColor8, false, 70000});
  cases.push_back({"PnmWithoutMagic", "pnm", Text("P7 1 1 255\n\1")});
  // The magic is case sensitive: with a capital P this would be a valid one-pixel grey picture.
  cases.push_back({"PnmLowerCaseMagic", "pgm", Text("p2 1 1 255\n1")});
  cases.push_back({"PnmOneByte", "ppm", Text("P")});
  cases.push_back({"PnmEmpty", "pbm", Text("")});
  cases.push_back({"PnmMaxvalZero", "pgm", Text("P2 1 1 0\n0\n")});
  // 65535 is the highest maxval PNM allows. Two sample bytes are supplied, so a missing sample is
  // not the reason for the refusal.
  cases.push_back({"PnmMaxvalAbove16Bits", "pgm", Text("P5 1 1 65536\n\1\1")});
  cases.push_back({"PnmZeroWidth", "pgm", Text("P2 0 1 255\n")});
  cases.push_back({"PnmNoSize", "pbm", Text("P1")});
  // 65535 * 65535 is 4294836225 pixels, too many for a signed 32-bit count.
  cases.push_back({"PnmTooLarge", "pgm", Text("P2 65535 65535 255\n")});
  // The bitmap header holds width in 16 bits, so 70000 cannot be stored even though PBM itself
  // allows it.
  cases.push_back({"PnmWiderThanHeader", "pbm", Text("P4 70000 1\n")});
  // The one byte that an 8 by 1 picture needs is present; the missing closing brace alone makes
  // the file incomplete.
  cases.push_back({"XbmCutBeforeClosingBrace", "xbm",
                   Text("#define a_width 8\n#define a_height 1\nstatic char a_bits[] = {\n0x01,")});
  cases.push_back({"XbmWithoutBits", "xbm", Text("#define a_width 8\n#define a_height 1\n")});
  // The size has to be known before the bits are read, so the same parts in the wrong order are
  // refused.
  cases.push_back(
      {"XbmBitsBeforeSize", "xbm",
       Text("static char a_bits[] = {\n0x01};\n#define a_width 8\n#define a_height 1\n")});
  cases.push_back({"XbmNegativeSize", "xbm",
                   Text("#define a_width -8\n#define a_height 1\nstatic char a_bits[] = {0};\n")});
  cases.push_back(
      {"XbmTooWide", "xbm",
       Text("#define a_width 99999\n#define a_height 1\nstatic char a_bits[] = {\n0};\n")});
  cases.push_back({"PbitmEmpty", "pbitm", Text("")});
  cases.push_back({"PbitmOnlyLineEnds", "pbitm", Text("\n\r\n\n")});
  // The extension selects the reader. The bytes are a good BMP, so a converter that went by
  // content would wrongly accept this case and the next.
  cases.push_back({"UnknownExtension", "png", GoodBmp8()});
  cases.push_back({"NoExtension", "", GoodBmp8()});
  return cases;
}

TEST(MalformedInput, RefusedWithAReasonAndNothingWritten) {
  for (const RefusedCase& c : RefusedCases()) {
    SCOPED_TRACE(c.name);
    CompileOptions o;
    o.kind = c.kind;
    o.withColorTable = c.withColorTable;
    o.density = c.density;
    o.compression = Compression::kIfSmaller;
    // The marker byte shows that a failed call neither clears the caller's buffer nor appends to
    // it; an empty vector would hide a clear.
    std::vector<uint8_t> out = {0xAB};
    const Status s = CompileBitmap(c.input, c.extension, o, out);
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(s.reason().empty());
    EXPECT_EQ(out, std::vector<uint8_t>{0xAB});
  }
}

// Every prefix of a good file either compiles or fails cleanly (the sanitizer build
// watches the reads).
struct PrefixCase {
  const char* name;
  const char* extension;
  std::vector<uint8_t> input;
  BitmapKind kind;
};

// Compiles each whole input first, with and without a colour table, to prove that it is good. It
// then tries the lengths from 0 to one byte short of the whole.
TEST(MalformedInput, EveryPrefixFailsCleanlyOrCompiles) {
  BmpFixture f16;
  f16.width = 3;
  f16.height = 2;
  f16.bitCount = 16;
  f16.compression = 3;
  f16.masks = {0xF800, 0x07E0, 0x001F};
  f16.sample = [](int x, int y) { return static_cast<uint32_t>(x * 1000 + y); };
  // The comment line inside the header makes some prefixes end in the middle of a comment.
  std::string p6 = "P6\n# c\n3 2 255\n";
  // 3 by 2 pixels with three samples each need 18 bytes; the largest, 17 * 13 = 221, still fits
  // one byte.
  for (int i = 0; i < 18; ++i) p6 += static_cast<char>(i * 13);
  const PrefixCase cases[] = {
      {"Bmp8", "bmp", GoodBmp8(), BitmapKind::kColor8},
      {"Bmp16Masks", "bmp", MakeBmp(f16), BitmapKind::kDirect16},
      {"Ppm", "ppm", Text(p6), BitmapKind::kColor8},
      {"Pgm", "pgm", Text("P2\n3 2\n255\n1 2 3\n4 5 6\n"), BitmapKind::kGrey4},
      {"Xbm", "xbm",
       Text("#define a_width 10\n#define a_height 2\nstatic unsigned char a_bits[] = {\n 0x01, "
            "0x02, 0x03, 0x00 };\n"),
       BitmapKind::kColor8},
      {"Pbitm", "pbitm", Text("x-x\r\n--\n\n x"), BitmapKind::kColor8},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int withTable = 0; withTable < 2; ++withTable) {
      CompileOptions o;
      o.kind = c.kind;
      o.withColorTable = withTable != 0;
      o.compression = Compression::kIfSmaller;
      o.withLengthAndCrc = true;
      std::vector<uint8_t> full;
      EXPECT_TRUE(CompileBitmap(c.input, c.extension, o, full).ok()) << "the whole file";
      for (size_t n = 0; n < c.input.size(); ++n) {
        std::vector<uint8_t> prefix(c.input.begin(), c.input.begin() + static_cast<long>(n));
        std::vector<uint8_t> out;
        const Status s = CompileBitmap(prefix, c.extension, o, out);
        // Success is allowed because a shortened text can still be complete, such as the XBM
        // without its final newline.
        if (s.ok()) {
          // 16 bytes is the size of the smallest bitmap header, so this is a floor that holds
          // before the frame and the rows are counted.
          EXPECT_GE(out.size(), 16u) << n << " bytes";
        } else {
          EXPECT_TRUE(out.empty()) << n << " bytes";
        }
      }
    }
  }
}

}  // namespace
}  // namespace pictavo
