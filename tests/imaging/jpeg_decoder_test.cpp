// JPEG decoding against fixtures written by libjpeg, checked against libjpeg's own decoding
// of the same bytes (so orientation, channel order and row addressing must all be right).
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/decode/decoders.h"
#include "support/fixtures.h"

// The fixtures name only the fields that matter to each case; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace pictavo {
namespace {

using fixtures::JpegSpec;
using fixtures::MakeJpeg;

// libjpeg's own decoding to RGB, top row first: the reference.
std::vector<Rgb> ReferenceDecode(const std::vector<uint8_t>& file, int& width, int& height) {
  // The error manager set here is libjpeg's default one, which ends the process on a fatal error.
  // Pass only well-formed files here, as the fixtures are; a cut-off or damaged one could take the
  // whole test program down.
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // The output colour space has to be set after the header is read, which fills in a default, and
  // before decompression starts, which fixes the row layout. One component stays grey, so `n`
  // below is 1, and the colour layouts come out as three bytes per pixel.
  cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  const int n = cinfo.output_components;
  std::vector<uint8_t> row(static_cast<size_t>(width * n));
  std::vector<Rgb> out;
  // Each jpeg_read_scanlines call moves output_scanline on by the row it delivers, which is what
  // ends this loop. All rows must be read before jpeg_finish_decompress, which treats an
  // unfinished picture as an error.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &row[static_cast<size_t>(x * n)];
      // A grey sample is repeated in all three channels so that it compares directly with the
      // colour GetPixelColour gives for a grey palette entry.
      out.push_back(n == 1 ? Rgb{p[0], p[0], p[0]} : Rgb{p[0], p[1], p[2]});
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

// A picture whose rows and columns all differ, so a flipped or shifted decode shows.
std::array<uint16_t, 4> Gradient(int x, int y) {
  // 9 and 13 are odd, so red repeats only after 256 columns and green only after 256 rows, far
  // beyond the sizes used here. At x = 29 red wraps to 5 (261 % 256), a value no other column
  // below 256 has.
  return {static_cast<uint16_t>(x * 9 % 256), static_cast<uint16_t>(y * 13 % 256),
          static_cast<uint16_t>((x + y) * 5 % 256), 0};
}

struct LayoutCase {
  const char* name;
  int components;
  bool progressive;
  int width, height;
  int depth;
  int quality = 90;
};

constexpr LayoutCase kLayouts[] = {
    {"Grey", 1, false, 19, 11, 8},
    {"Colour", 3, false, 21, 17, 24},
    {"ColourProgressive", 3, true, 33, 9, 24},
    {"GreyOddSize", 1, true, 1, 37, 8},
    // Coefficients too large for 8 bits, which a multi-scan file keeps apart while it is read.
    {"ColourProgressiveFine", 3, true, 61, 99, 24, 100},
};

class JpegLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// The layout's picture, a gradient, at `quality`.
std::vector<uint8_t> LayoutJpeg(const LayoutCase& c, int quality) {
  return MakeJpeg(JpegSpec{.width = c.width,
                           .height = c.height,
                           .components = c.components,
                           .quality = quality,
                           .progressive = c.progressive,
                           .samples = Gradient});
}

TEST_P(JpegLayoutTest, MatchesLibjpegsOwnDecoding) {
  const LayoutCase& c = GetParam();
  const auto file = LayoutJpeg(c, c.quality);
  Image img;
  const Status s = DecodeToImage(DecodeJpeg, file, img);
  ASSERT_TRUE(s.ok()) << s.reason();
  ASSERT_EQ(img.bitsPerPixel(), c.depth);
  int w = 0, h = 0;
  const std::vector<Rgb> ref = ReferenceDecode(file, w, h);
  ASSERT_EQ(img.width(), w);
  ASSERT_EQ(img.height(), h);
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(img.GetPixelColour(x, h - 1 - row), ref[static_cast<size_t>(row * w + x)])
          << "x " << x << " display row " << row;
  if (c.depth == 8) {
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      ASSERT_EQ(img.palette()[static_cast<size_t>(i)], (PaletteEntry{v, v, v, 0}));
    }
  }
  EXPECT_EQ(img.transparentIndex, kNoTransparentIndex);
  EXPECT_FALSE(img.paletteOpacity);
}

TEST_P(JpegLayoutTest, EveryPrefixDecodesOrFailsCleanly) {
  const LayoutCase& c = GetParam();
  const auto file = LayoutJpeg(c, 50);
  ::testing::internal::CaptureStderr();
  // Starts with an empty file and stops one byte short of the whole one. Each round decodes again
  // from the start, so a larger fixture makes this test slower much faster than its size grows.
  for (size_t n = 0; n < file.size(); ++n) {
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<long>(n));
    Image img;
    // A 3 x 2 picture stands in for one already loaded. No layout is 3 wide, so the width
    // afterwards tells whether the decoder replaced the picture or left it alone.
    ASSERT_TRUE(img.Create(3, 2, 1).ok());
    if (DecodeToImage(DecodeJpeg, prefix, img).ok()) {
      // libjpeg completes a cut-off scan with grey; the picture must still be whole.
      EXPECT_EQ(img.width(), c.width);
      EXPECT_EQ(img.height(), c.height);
    } else {
      EXPECT_EQ(img.width(), 3) << "prefix " << n;
    }
  }
  // libjpeg's warnings and errors are kept to ourselves.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, JpegLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& p) { return std::string(p.param.name); });

// CMYK: Adobe files store inverted samples (255 = no ink), plain ones store ink amounts.
struct CmykCase {
  const char* name;
  bool adobe;
  std::array<uint16_t, 4> cmyk;
  Rgb expected;
};

// Both reds ask for the same inks. Adobe {255, 0, 0, 255} means no cyan, full magenta and yellow,
// no black; the plain file says that as {0, 255, 255, 0}. Reading one kind as the other would give
// a wrong colour.
constexpr CmykCase kCmyk[] = {
    {"AdobeRed", true, {255, 0, 0, 255}, {255, 0, 0}},
    {"AdobeWhite", true, {255, 255, 255, 255}, {255, 255, 255}},
    {"AdobeBlackInk", true, {255, 255, 255, 0}, {0, 0, 0}},
    {"PlainRed", false, {0, 255, 255, 0}, {255, 0, 0}},
    {"PlainCyan", false, {255, 0, 0, 0}, {0, 255, 255}},
};

class JpegCmykTest : public ::testing::TestWithParam<CmykCase> {};

TEST_P(JpegCmykTest, ConvertsToColour) {
  const CmykCase& c = GetParam();
  // The sampler ignores its coordinates, so the picture is one flat colour and the pixel read
  // below could be any. It captures `c` by reference, which is fine as the parameter outlives the
  // test body.
  const auto file = MakeJpeg(JpegSpec{.width = 16,
                                      .height = 8,
                                      .components = 4,
                                      .quality = 100,
                                      .adobeMarker = c.adobe,
                                      .samples = [&](int, int) { return c.cmyk; }});
  Image img;
  const Status s = DecodeToImage(DecodeJpeg, file, img);
  ASSERT_TRUE(s.ok()) << s.reason();
  ASSERT_EQ(img.bitsPerPixel(), 24);
  const Rgb got = img.GetPixelColour(5, 3);
  // Three steps of tolerance per channel absorb the rounding of JPEG coding, which even quality
  // 100 has.
  EXPECT_NEAR(got.red, c.expected.red, 3);
  EXPECT_NEAR(got.green, c.expected.green, 3);
  EXPECT_NEAR(got.blue, c.expected.blue, 3);
}

INSTANTIATE_TEST_SUITE_P(Inks, JpegCmykTest, ::testing::ValuesIn(kCmyk),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(JpegDecoder, TopOfTheFileIsTheTopRow) {
  // Red above, blue below: row 0 of our storage is the bottom, so it must be blue.
  const auto file = MakeJpeg(JpegSpec{
      .width = 16, .height = 16, .components = 3, .quality = 100, .samples = [](int, int y) {
        return y < 8 ? std::array<uint16_t, 4>{255, 0, 0, 0}
                     : std::array<uint16_t, 4>{0, 0, 255, 0};
      }});
  Image img;
  ASSERT_TRUE(DecodeToImage(DecodeJpeg, file, img).ok());
  // The limits are loose on purpose: 200 and 50 tell red from blue clearly without depending on
  // exact decoded values. Stored row 15 is the top of this 16-row picture.
  EXPECT_GT(img.GetPixelColour(4, 0).blue, 200);
  EXPECT_LT(img.GetPixelColour(4, 0).red, 50);
  EXPECT_GT(img.GetPixelColour(4, 15).red, 200);
}

TEST(JpegDecoder, RejectsGarbageAfterTheSignature) {
  const std::vector<uint8_t> file = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12, 0x34, 0x56};
  Image img;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(DecodeToImage(DecodeJpeg, file, img).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // The image was empty before the call, so a failed decode must leave it empty and not half
  // created.
  EXPECT_FALSE(img.IsValid());
}

TEST(JpegDecoder, RefusesPicturesBeyondTheLimitBeforeDecoding) {
  auto file = MakeJpeg(JpegSpec{.width = 8, .height = 8, .components = 3, .samples = Gradient});
  Image img;
  DecodeLimits limits;
  // The picture has 8 x 8 = 64 pixels: a limit of 63 refuses it and a limit of 64 lets it through,
  // so the limit itself is still allowed.
  limits.maxPixels = 63;
  EXPECT_FALSE(DecodeToImage(DecodeJpeg, file, img, limits).ok());
  limits.maxPixels = 64;
  EXPECT_TRUE(DecodeToImage(DecodeJpeg, file, img, limits).ok());
}

}  // namespace
}  // namespace pictavo
