// Compiled bitmaps read back by readers written elsewhere: the project's own Palm bitmap
// decoder for every kind and layout, and netpbm's palmtopnm for what it understands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bitmap/candidate_colors.h"
#include "bitmap/compiler.h"
#include "bitmap/palm_decoder.h"
#include "imaging/prepare/palm_palette.h"
#include "support/bmp_fixture.h"

namespace pictavo {
namespace {

using bitmap_test::BmpFixture;

// 13 pixels of 24 bits take 39 bytes and are padded to 40 in the BMP; at one bit they fill 2 bytes
// with 3 bits to spare.
constexpr int kWidth = 13;  // odd sizes: row padding in both formats
constexpr int kHeight = 7;

// Computes the test colour as 0xRRGGBB from the position alone, so the expected value can be
// worked out again without reading the BMP. At (5, 2) red is 207, green 147 and blue 290 % 256 =
// 34, giving 0xCF9322.
uint32_t Colour(int x, int y) {
  const uint32_t r = static_cast<uint32_t>((x * 37 + y * 11) % 256);
  const uint32_t g = static_cast<uint32_t>((x * 5 + y * 61) % 256);
  const uint32_t b = static_cast<uint32_t>(x < 4 ? 0 : (x * y * 29) % 256);
  return (r << 16) | (g << 8) | b;
}

std::vector<uint8_t> Picture24() {
  BmpFixture f;
  f.width = kWidth;
  f.height = kHeight;
  f.bitCount = 24;
  f.sample = [](int x, int y) { return Colour(x, y); };
  return bitmap_test::MakeBmp(f);
}

// An 8-bit picture with its own 256-colour palette, for kind '=' with a colour table.
std::vector<uint8_t> Picture8() {
  BmpFixture f;
  f.width = kWidth;
  f.height = kHeight;
  f.bitCount = 8;
  f.clrUsed = 256;
  // Red equals the index, so all 256 entries differ and a wrong index shows up as a wrong colour.
  for (int i = 0; i < 256; ++i) {
    f.palette.push_back(
        {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
  }
  // ExpectedRgb repeats this formula and the palette above; change them together.
  f.sample = [](int x, int y) { return static_cast<uint32_t>((x * 19 + y * 3) % 256); };
  return bitmap_test::MakeBmp(f);
}

// Predicts the colour a reader should get back at one pixel. With a table it is the entry of
// Picture8 and the kind does not matter; otherwise it is the colour from Picture24, reduced to
// what the kind can store.
Rgb ExpectedRgb(BitmapKind kind, bool table, int x, int y) {
  if (table) {
    const int i = (x * 19 + y * 3) % 256;
    return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)};
  }
  const uint32_t c = Colour(x, y);
  const uint8_t r = static_cast<uint8_t>(c >> 16), g = static_cast<uint8_t>(c >> 8),
                b = static_cast<uint8_t>(c);
  std::span<const CandidateColor> candidates;
  switch (kind) {
    case BitmapKind::kGrey1:
      candidates = Grey2Palette();
      break;
    case BitmapKind::kGrey2:
      candidates = Grey4Palette();
      break;
    case BitmapKind::kGrey4:
      candidates = Grey16Palette();
      break;
    case BitmapKind::kColor4:
      candidates = Color16Palette();
      break;
    case BitmapKind::kColor8:
      candidates = Color256Palette();
      break;
    case BitmapKind::kDirect16:
      // Keeps the top 5, 6 and 5 bits, which is the lowest value a reader may give back: (207,
      // 147, 34) becomes (200, 144, 32).
      return {static_cast<uint8_t>(r & 0xF8), static_cast<uint8_t>(g & 0xFC),
              static_cast<uint8_t>(b & 0xF8)};
    default:
      // The remaining kinds keep 8 bits per channel, so nothing is lost.
      return {r, g, b};
  }
  // The nearest colour comes from the project's own search, so this test bears on how indices are
  // stored and read, not on whether the search picks well.
  const CandidateColor& m = candidates[static_cast<size_t>(FindNearestColor(r, g, b, candidates))];
  return {static_cast<uint8_t>(m.red), static_cast<uint8_t>(m.green), static_cast<uint8_t>(m.blue)};
}

// 5- and 6-bit channels may be widened either by shifting or by repeating their top bits.
bool SameColour(BitmapKind kind, Rgb got, Rgb want) {
  if (kind != BitmapKind::kDirect16) return got == want;
  // The order of arguments matters, as got may lie up to 7 above want and never below it. Red 207
  // is stored as 25; shifting gives 200 and repeating the top bits gives 206, both within 200 to
  // 207.
  auto near = [](int a, int b) { return a >= b && a <= b + 7; };
  return near(got.red, want.red) && near(got.green, want.green) && near(got.blue, want.blue);
}

struct Layout {
  const char* name;
  int32_t density;
  Compression compression;
  bool frame;
};
constexpr Compression kNone = Compression::kNone;
// A density of 144 needs the density field, which the version 3 header has and the older one
// lacks.
constexpr Layout kLayouts[] = {
    {"v2", kDensityLow, kNone, false},
    {"v2Compressed", kDensityLow, Compression::kAlways, false},
    {"v3", 144, kNone, false},
    {"v3Compressed", 144, Compression::kAlways, false},
    {"v3Framed", 144, Compression::kAlways, true},
    {"v2Framed", kDensityLow, kNone, true},
};

TEST(RoundTrip, EveryKindAndLayoutThroughTheDecoder) {
  for (const Layout& layout : kLayouts) {
    // The bound is <= on purpose: the extra index does not exist in kAllBitmapKinds and is never
    // used to read it, because table is tested first.
    for (size_t pass = 0; pass <= std::size(kAllBitmapKinds); ++pass) {
      // One pass past '@' runs kind '=' with the picture's own colour table.
      const bool table = pass == std::size(kAllBitmapKinds);
      const BitmapKind k = table ? BitmapKind::kColor8 : kAllBitmapKinds[pass];
      SCOPED_TRACE(std::string(layout.name) + " kind " + static_cast<char>(KindCode(k)) +
                   (table ? " with colour table" : ""));
      CompileOptions o;
      o.kind = k;
      o.withColorTable = table;
      o.density = layout.density;
      o.compression = layout.compression;
      o.withLengthAndCrc = layout.frame;
      std::vector<uint8_t> out;
      // A colour table needs a source with a palette, hence the 8-bit picture. A failed ASSERT
      // ends the whole test, so later layouts and kinds are then not run.
      ASSERT_TRUE(CompileBitmap(table ? Picture8() : Picture24(), "bmp", o, out).ok());

      std::span<const uint8_t> bytes = out;
      if (layout.frame) {
        PalmFrame frame;
        ASSERT_TRUE(ParsePalmFrame(bytes, frame).ok());
        EXPECT_TRUE(frame.crcMatches());
        // The stored length counts the bitmap alone, without the frame in front of it.
        EXPECT_EQ(frame.length, out.size() - kPalmFrameSize);
        // The header parser starts at offset 0, so the frame has to be cut off first.
        bytes = bytes.subspan(kPalmFrameSize);
      }
      PalmBitmapInfo info;
      const Status parsed = ParsePalmBitmapHeader(bytes, 0, info);
      ASSERT_TRUE(parsed.ok()) << parsed.reason();
      // kAlways must set the compressed flag even when the packed rows are no smaller.
      EXPECT_EQ(info.compressed(), layout.compression != kNone);
      EXPECT_EQ(info.density, layout.density);
      PalmPicture picture;
      const Status decoded = DecodePalmBitmap(bytes, info, picture);
      ASSERT_TRUE(decoded.ok()) << decoded.reason();
      ASSERT_EQ(picture.width, kWidth);
      ASSERT_EQ(picture.height, kHeight);
      // Mismatches are counted and checked once, so a broken layout gives one message and not up
      // to 91.
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const Rgb want = ExpectedRgb(k, table, x, y);
          if (k == BitmapKind::kColor4) {
            // Without a colour table a reader takes 4 bits as grey: compare the indices.
            const auto c = Color16Palette();
            // Decoded indices are stored without row padding, so the row step is kWidth.
            const int i = picture.index[static_cast<size_t>(y * kWidth + x)];
            const Rgb got{static_cast<uint8_t>(c[static_cast<size_t>(i)].red),
                          static_cast<uint8_t>(c[static_cast<size_t>(i)].green),
                          static_cast<uint8_t>(c[static_cast<size_t>(i)].blue)};
            if (!(got == want)) ++wrong;
          } else if (!SameColour(k, picture.At(x, y), want)) {
            ++wrong;
          }
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// palmtopnm's picture: maxval and samples (one per pixel for P4/P5, three for P6).
struct Pnm {
  char format = 0;
  // maxval starts at 1 because a P4 header has none; its samples are then 0 or 1.
  int width = 0, height = 0, maxval = 1;
  std::vector<int> samples;
};

// Reads the raw formats P4, P5 and P6 into one sample list and returns false when the data is too
// short. The header must hold plain numbers without '#' comments.
bool ReadPnm(const std::vector<uint8_t>& b, Pnm& p) {
  size_t i = 0;
  auto number = [&]() {
    while (i < b.size() && std::isspace(b[i])) ++i;
    int v = 0;
    while (i < b.size() && std::isdigit(b[i])) v = v * 10 + (b[i++] - '0');
    // Where no digit follows, the result is 0 and the position stays at that byte.
    return v;
  };
  if (b.size() < 2 || b[0] != 'P') return false;
  p.format = static_cast<char>(b[1]);
  i = 2;
  p.width = number();
  p.height = number();
  if (p.format != '4') p.maxval = number();
  // Exactly one whitespace byte separates the header from the data. Skipping more could swallow a
  // first sample that happens to be 10 or 32.
  ++i;
  const int channels = p.format == '6' ? 3 : 1;
  if (p.format == '4') {
    // P4 rows start on a byte boundary, so 13 pixels take 2 bytes.
    const size_t rowBytes = static_cast<size_t>((p.width + 7) / 8);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const size_t at = i + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x / 8);
        if (at >= b.size()) return false;
        // Bits run from the highest down and are inverted here, so that the largest sample means
        // white as it does in P5.
        p.samples.push_back((b[at] >> (7 - x % 8)) & 1 ? 0 : 1);  // 1 = black in PBM
      }
    }
    return true;
  }
  const size_t count = static_cast<size_t>(p.width * p.height * channels);
  // Above 255 PNM uses two bytes per sample, which the loop below does not read.
  if (i + count > b.size() || p.maxval > 255) return false;
  for (size_t k = 0; k < count; ++k) p.samples.push_back(b[i + k]);
  return true;
}

TEST(RoundTrip, NetpbmPalmtopnmReadsTheKindsItKnows) {
  // The shell returns nonzero when the tool is not found, and the test is then skipped rather than
  // failed.
  if (std::system("command -v palmtopnm >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "palmtopnm (netpbm) is not installed";
  }
  // palmtopnm has no 24- or 32-bit pixels and reads 4-bit pixels without a colour table
  // as grey, so kinds '<', '?' and '@' are left to the decoder test above.
  struct Case {
    BitmapKind kind;
    bool table;
  };
  const Case cases[] = {{BitmapKind::kGrey1, false}, {BitmapKind::kGrey2, false},
                        {BitmapKind::kGrey4, false}, {BitmapKind::kColor8, false},
                        {BitmapKind::kColor8, true}, {BitmapKind::kDirect16, false}};
  for (const Layout& layout : kLayouts) {
    // palmtopnm expects the bitmap header at the first byte, so layouts with a length and CRC in
    // front are left out.
    if (layout.frame) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layout.name) + " kind " + static_cast<char>(KindCode(c.kind)) +
                   (c.table ? " with colour table" : ""));
      bitmap_test::ScratchDir dir;
      bitmap_test::WriteBytes(dir.File("in.bmp"), c.table ? Picture8() : Picture24());
      const Status s =
          CompileBitmapFile(dir.File("in.bmp"), dir.File("out.bin"), 0, layout.compression, c.kind,
                            c.table, {}, 0, 0, layout.density);
      ASSERT_TRUE(s.ok()) << s.reason();
      // Error output goes to its own file, away from the picture, and is quoted in the message if
      // the command fails.
      const std::string command = "palmtopnm " + dir.File("out.bin") + " > " + dir.File("out.pnm") +
                                  " 2>" + dir.File("err.txt");
      const int rc = std::system(command.c_str());
      const std::vector<uint8_t> err = bitmap_test::ReadBytes(dir.File("err.txt"));
      ASSERT_EQ(rc, 0) << std::string(err.begin(), err.end());
      Pnm pnm;
      ASSERT_TRUE(ReadPnm(bitmap_test::ReadBytes(dir.File("out.pnm")), pnm));
      ASSERT_EQ(pnm.width, kWidth);
      ASSERT_EQ(pnm.height, kHeight);
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const Rgb want = ExpectedRgb(c.kind, c.table, x, y);
          const size_t at = static_cast<size_t>(y * kWidth + x);
          Rgb got;
          if (pnm.format == '6') {
            // Stretches a sample to 0..255 whatever maxval the tool chose: with maxval 31, 31
            // becomes 255.
            auto scale = [&](int v) { return static_cast<uint8_t>(v * 255 / pnm.maxval); };
            got = {scale(pnm.samples[3 * at]), scale(pnm.samples[3 * at + 1]),
                   scale(pnm.samples[3 * at + 2])};
          } else {
            // Grey levels: palmtopnm spaces them evenly (maxval 2^bits - 1, white highest),
            // so compare the level, not its brightness.
            const auto grey = c.kind == BitmapKind::kGrey1   ? Grey2Palette()
                              : c.kind == BitmapKind::kGrey2 ? Grey4Palette()
                                                             : Grey16Palette();
            // Confirms that the tool saw the same number of levels as the palette has, for example
            // maxval 3 for four greys, before a level is used as an index.
            ASSERT_EQ(static_cast<size_t>(pnm.maxval) + 1, grey.size());
            // Palm index 0 is white while the highest PNM sample is white, so the scale is turned
            // round: sample 3 of maxval 3 is level 0, sample 1 is level 2.
            const size_t level = static_cast<size_t>(pnm.maxval - pnm.samples[at]);
            const auto g = static_cast<uint8_t>(grey[level].red);
            got = {g, g, g};
          }
          if (!SameColour(c.kind, got, want)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << "format P" << pnm.format << " maxval " << pnm.maxval;
    }
  }
}

}  // namespace
}  // namespace pictavo
