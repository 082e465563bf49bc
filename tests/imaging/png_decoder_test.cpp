// PNG decoding against fixtures written by libpng.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "imaging/decode/decoders.h"
#include "support/fixtures.h"
#include "support/through_file.h"

// The fixtures name only the fields that matter to each case; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace pictavo {
namespace {

using fixtures::MakePng;
using fixtures::PngSpec;

constexpr int kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6;

std::vector<Rgb> Colours(int n) {
  std::vector<Rgb> c;
  for (int i = 0; i < n; ++i)
    c.push_back(Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 5),
                    static_cast<uint8_t>(200 - i / 2)});
  return c;
}

struct LayoutCase {
  const char* name;
  int colourType;
  int bitDepth;
  bool interlaced;
  int depth;  // of the loaded image
};

constexpr LayoutCase kLayouts[] = {
    {"Palette1", kPalette, 1, false, 1},
    {"Palette2", kPalette, 2, false, 4},
    {"Palette2Interlaced", kPalette, 2, true, 4},
    {"Palette4", kPalette, 4, false, 4},
    {"Palette8", kPalette, 8, true, 8},
    {"Grey1", kGrey, 1, false, 1},
    {"Grey2", kGrey, 2, false, 4},
    {"Grey4", kGrey, 4, true, 4},
    {"Grey8", kGrey, 8, false, 8},
    {"Grey16", kGrey, 16, false, 8},
    {"GreyAlpha8", kGreyAlpha, 8, false, 8},
    {"GreyAlpha16", kGreyAlpha, 16, true, 8},
    {"Rgb8", kRgb, 8, false, 24},
    {"Rgb8Interlaced", kRgb, 8, true, 24},
    {"Rgb16", kRgb, 16, false, 24},
    {"Rgba8", kRgba, 8, false, 24},
    {"Rgba16", kRgba, 16, true, 24},
};

// The stored sample for (x, y, channel), full range of the bit depth.
uint16_t Sample(int x, int y, int channel, int bitDepth) {
  const unsigned max = (1u << bitDepth) - 1;
  const unsigned mixed = static_cast<unsigned>(x) * 37u + static_cast<unsigned>(y) * 101u +
                         static_cast<unsigned>(channel) * 53u;
  return static_cast<uint16_t>(mixed * 977u % (max + 1));
}

// A sample over white at 8-bit opacity a.
uint8_t OnWhite(unsigned c, unsigned a) {
  return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

// What the decoder must make of it: 16 bits keep their high byte, grey goes through the
// ramp, alpha (its high byte too) is composited over white.
Rgb Expected(const LayoutCase& c, int x, int y, const std::vector<Rgb>& palette) {
  auto eight = [&](uint16_t v) -> uint8_t {
    if (c.bitDepth == 16) return static_cast<uint8_t>(v >> 8);
    const unsigned max = (1u << c.bitDepth) - 1;
    return static_cast<uint8_t>(v * 255u / max);
  };
  switch (c.colourType) {
    case kPalette:
      return palette[Sample(x, y, 0, c.bitDepth)];
    case kGrey: {
      const uint8_t g = eight(Sample(x, y, 0, c.bitDepth));
      return Rgb{g, g, g};
    }
    case kGreyAlpha: {
      const uint8_t g =
          OnWhite(eight(Sample(x, y, 0, c.bitDepth)), eight(Sample(x, y, 1, c.bitDepth)));
      return Rgb{g, g, g};
    }
    case kRgba: {
      const uint8_t a = eight(Sample(x, y, 3, c.bitDepth));
      return Rgb{OnWhite(eight(Sample(x, y, 0, c.bitDepth)), a),
                 OnWhite(eight(Sample(x, y, 1, c.bitDepth)), a),
                 OnWhite(eight(Sample(x, y, 2, c.bitDepth)), a)};
    }
    default:
      return Rgb{eight(Sample(x, y, 0, c.bitDepth)), eight(Sample(x, y, 1, c.bitDepth)),
                 eight(Sample(x, y, 2, c.bitDepth))};
  }
}

PngSpec SpecFor(const LayoutCase& c, int width, int height) {
  PngSpec layout{.width = width,
                 .height = height,
                 .colourType = c.colourType,
                 .bitDepth = c.bitDepth,
                 .interlaced = c.interlaced};
  if (c.colourType == kPalette) layout.palette = Colours(1 << c.bitDepth);
  const int bitDepth = c.bitDepth;
  layout.samples = [bitDepth](int x, int y) {
    return std::array<uint16_t, 4>{Sample(x, y, 0, bitDepth), Sample(x, y, 1, bitDepth),
                                   Sample(x, y, 2, bitDepth), Sample(x, y, 3, bitDepth)};
  };
  return layout;
}

class PngLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PngLayoutTest, DecodesAsStated) {
  const LayoutCase& c = GetParam();
  constexpr int kW = 13, kH = 10;
  const auto file = MakePng(SpecFor(c, kW, kH));
  Image img;
  const Status s = DecodeToImage(DecodePng, file, img);
  ASSERT_TRUE(s.ok()) << s.reason();
  ASSERT_EQ(img.bitsPerPixel(), c.depth);
  ASSERT_EQ(img.width(), kW);
  ASSERT_EQ(img.height(), kH);
  const std::vector<Rgb> palette = Colours(c.colourType == kPalette ? 1 << c.bitDepth : 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(img.GetPixelColour(x, kH - 1 - y), Expected(c, x, y, palette)) << x << "," << y;
  EXPECT_EQ(img.transparentIndex, kNoTransparentIndex);
  EXPECT_FALSE(img.paletteOpacity);
}

// A file cut before its first row fails and leaves the picture alone; one cut after the
// rows it still holds (down to a missing end chunk) loads them and tells that the file
// ends early.
TEST_P(PngLayoutTest, EveryPrefixFailsCleanlyOrLoadsItsRows) {
  const auto file = MakePng(SpecFor(GetParam(), 6, 5));
  Image whole;
  ASSERT_TRUE(DecodeToImage(DecodePng, file, whole));
  bool loadedBefore = false;
  for (size_t n = 0; n < file.size(); ++n) {
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<long>(n));
    Image img;
    ASSERT_TRUE(img.Create(2, 2, 24).ok());
    std::string damage;
    const Status s = DecodeToImage(DecodePng, prefix, img, DecodeLimits{}, &damage);
    if (s) {
      EXPECT_EQ(damage, "the file ends early") << "prefix " << n;
      EXPECT_EQ(img.width(), 6);
      EXPECT_EQ(img.palette().size(), whole.palette().size());
      loadedBefore = true;
    } else {
      EXPECT_EQ(s.reason(), n < 8 ? "not a PNG" : "bad PNG: file ends early") << "prefix " << n;
      EXPECT_EQ(img.width(), 2);
    }
    if (n == file.size() - 1) {
      EXPECT_TRUE(s) << s.reason();
    }
    fixtures::ExpectSameOutcome(fixtures::DecodeInMemory(DecodePng, prefix),
                                fixtures::DecodeThroughFile(DecodePngFile, prefix),
                                "prefix " + std::to_string(n));
  }
  EXPECT_TRUE(loadedBefore);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PngDecoder, GreyRampPalettes) {
  struct Row {
    int bitDepth;
    std::vector<uint8_t> ramp;
  };
  const Row rows[] = {
      {1, {0x00, 0xFF}},
      {2, {0x00, 0x55, 0xAA, 0xFF}},
      {4, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bitDepth);
    Image img;
    ASSERT_TRUE(DecodeToImage(
                    DecodePng,
                    MakePng(PngSpec{.colourType = kGrey,
                                    .bitDepth = r.bitDepth,
                                    .samples = [](int, int) { return std::array<uint16_t, 4>{}; }}),
                    img)
                    .ok());
    for (size_t i = 0; i < r.ramp.size(); ++i)
      EXPECT_EQ(img.palette()[i], (PaletteEntry{r.ramp[i], r.ramp[i], r.ramp[i], 0}));
  }
}

// A palette's tRNS composites its entries over white (entries past the chunk's are
// opaque); the picture keeps its depth, indices and no transparency.
TEST(PngDecoder, TransparencyChunkOfPaletteImages) {
  const std::vector<std::vector<uint8_t>> chunks = {{0}, {7}, {0, 128, 255}};
  const std::vector<Rgb> colours = Colours(16);
  for (const std::vector<uint8_t>& trns : chunks) {
    SCOPED_TRACE(trns.size());
    Image img;
    ASSERT_TRUE(DecodeToImage(DecodePng,
                              MakePng(PngSpec{.colourType = kPalette,
                                              .bitDepth = 4,
                                              .palette = colours,
                                              .trns = trns,
                                              .samples =
                                                  [](int x, int) {
                                                    return std::array<uint16_t, 4>{
                                                        static_cast<uint16_t>(x)};
                                                  }}),
                              img)
                    .ok());
    EXPECT_EQ(img.bitsPerPixel(), 4);
    EXPECT_EQ(img.transparentIndex, kNoTransparentIndex);
    EXPECT_FALSE(img.paletteOpacity);
    for (size_t i = 0; i < img.palette().size(); ++i) {
      const unsigned a = i < trns.size() ? trns[i] : 255;
      const Rgb c = colours[i];
      EXPECT_EQ(img.palette()[i],
                (PaletteEntry{OnWhite(c.blue, a), OnWhite(c.green, a), OnWhite(c.red, a), 0}))
          << i;
    }
    EXPECT_EQ(img.GetPixelIndex(3, 0), 3);
  }
}

// A grey level or a colour named transparent by tRNS is white, every other pixel as it was;
// at 16 bits the whole sample decides, before it is stripped to 8 bits.
TEST(PngDecoder, TransparencyChunkOfGreyAndColourImages) {
  struct Case {
    const char* name;
    int colourType;
    int bitDepth;
    uint16_t key;
    int depth;  // of the result
  };
  const Case cases[] = {
      {"grey 4", kGrey, 4, 5, 4},        {"grey 8", kGrey, 8, 5, 8},
      {"grey 16", kGrey, 16, 0x0505, 8}, {"rgb 8", kRgb, 8, 5, 24},
      {"rgb 16", kRgb, 16, 0x0505, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Samples 5 (0x0505) and 6 (0x0506 at 16 bits: the same high byte) side by side.
    const uint16_t other = c.bitDepth == 16 ? 0x0506 : 6;
    const std::vector<uint8_t> file = MakePng(PngSpec{.width = 2,
                                                      .height = 1,
                                                      .colourType = c.colourType,
                                                      .bitDepth = c.bitDepth,
                                                      .trnsColour = c.key,
                                                      .samples = [&](int x, int) {
                                                        const uint16_t v = x == 0 ? c.key : other;
                                                        return std::array<uint16_t, 4>{v, v, v, 0};
                                                      }});
    Image img;
    ASSERT_TRUE(DecodeToImage(DecodePng, file, img).ok());
    EXPECT_EQ(img.bitsPerPixel(), c.depth);
    EXPECT_EQ(img.transparentIndex, kNoTransparentIndex);
    EXPECT_FALSE(img.paletteOpacity);
    EXPECT_EQ(img.GetPixelColour(0, 0), (Rgb{255, 255, 255}));
    const uint8_t g = c.bitDepth == 4 ? 6 * 17 : c.bitDepth == 8 ? 6 : 5;
    EXPECT_EQ(img.GetPixelColour(1, 0), (Rgb{g, g, g}));
  }
}

// Chunk offsets in a file made by MakePng: signature 8, IHDR at 8 (data 16..28, CRC 29..32).
void FixCrc(std::vector<uint8_t>& file, size_t chunkStart) {
  const uint32_t length = (uint32_t{file[chunkStart]} << 24) |
                          (uint32_t{file[chunkStart + 1]} << 16) |
                          (uint32_t{file[chunkStart + 2]} << 8) | uint32_t{file[chunkStart + 3]};
  const uLong crc = crc32(0, file.data() + chunkStart + 4, length + 4);
  for (int i = 0; i < 4; ++i)
    file[chunkStart + 8 + length + static_cast<size_t>(i)] =
        static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// A file larger than the read-ahead, of many image data chunks, with chunks the reading
// meets in other ways (a long one read past the read-ahead at once, a run of zeros, one
// past the end), whole, cut short and damaged: read from the file it gives what it gives
// from memory.
TEST(PngDecoder, ReadFromTheFileInPiecesAsFromMemory) {
  const auto photo = MakePng(PngSpec{
      .width = 300, .height = 200, .colourType = kRgb, .samples = [](int x, int y) {
        // Grain that does not compress, so that the file is many times the read-ahead.
        uint32_t v = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
        v ^= v >> 13;
        v *= 0x5BD1E995u;
        v ^= v >> 15;
        return std::array<uint16_t, 4>{static_cast<uint16_t>(v >> 24),
                                       static_cast<uint16_t>((v >> 16) & 0xFF),
                                       static_cast<uint16_t>((v >> 8) & 0xFF), 0};
      }});
  ASSERT_GT(photo.size(), size_t{150000});
  ASSERT_TRUE(fixtures::DecodeInMemory(DecodePng, photo).status);
  // A chunk after IHDR; its CRC is right where it claims its own length.
  const auto withChunk = [&](const char* type, size_t length, uint32_t claimed) {
    std::vector<uint8_t> chunk(12 + length, 'a');
    for (int i = 0; i < 4; ++i) {
      chunk[static_cast<size_t>(i)] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
      chunk[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(type[i]);
    }
    std::vector<uint8_t> file = photo;
    file.insert(file.begin() + 33, chunk.begin(), chunk.end());
    if (claimed == length) FixCrc(file, 33);
    return file;
  };
  struct Variant {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Variant> variants = {
      {"whole", photo},
      {"long text chunk", withChunk("tEXt", 200000, 200000)},
      {"zeros after the header", photo},
      {"text past the end", withChunk("tEXt", 10, 0x7FFFFFF0)},
      {"unknown critical chunk past the end", withChunk("ABCD", 10, 0x7FFFFFF0)},
  };
  variants[2].file.insert(variants[2].file.begin() + 33, 120000, 0);
  for (const double cut : {0.02, 0.3, 0.5, 0.99}) {
    const auto n = static_cast<long>(static_cast<double>(photo.size()) * cut);
    variants.push_back({"cut", std::vector<uint8_t>(photo.begin(), photo.begin() + n)});
  }
  for (const size_t at : {size_t{70000}, photo.size() - 20}) {
    Variant damaged{"damaged", photo};
    damaged.file[at] ^= 0x5A;
    variants.push_back(damaged);
  }
  for (const Variant& v : variants) {
    const auto inMemory = fixtures::DecodeInMemory(DecodePng, v.file);
    fixtures::ExpectSameOutcome(inMemory, fixtures::DecodeThroughFile(DecodePngFile, v.file),
                                std::string(v.name) + " (" + std::to_string(v.file.size()) +
                                    " bytes): " + inMemory.status.reason());
  }
}

TEST(PngDecoder, CrcErrorInACriticalChunkFails) {
  const auto good = MakePng(PngSpec{
      .colourType = kRgb, .samples = [](int x, int y) {
        return std::array<uint16_t, 4>{static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0};
      }});
  Image img;
  ASSERT_TRUE(DecodeToImage(DecodePng, good, img).ok());
  auto badHeader = good;
  badHeader[30] ^= 0x01;  // IHDR CRC
  EXPECT_FALSE(DecodeToImage(DecodePng, badHeader, img).ok());
  auto badData = good;
  badData[good.size() - 12 - 2] ^= 0x01;  // last byte of the IDAT CRC (IEND is 12 bytes)
  EXPECT_FALSE(DecodeToImage(DecodePng, badData, img).ok());
}

TEST(PngDecoder, DamagedAncillaryChunkIsSkippedSilently) {
  auto file = MakePng(PngSpec{.colourType = kRgb, .samples = [](int, int) {
                                return std::array<uint16_t, 4>{1, 2, 3, 0};
                              }});
  // A tEXt chunk with a wrong CRC after IHDR: libpng drops it with a warning, which this
  // program keeps to itself.
  const std::vector<uint8_t> text = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 1, 2, 3, 4};
  file.insert(file.begin() + 33, text.begin(), text.end());
  Image img;
  ::testing::internal::CaptureStderr();
  const Status s = DecodeToImage(DecodePng, file, img);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(s.ok()) << s.reason();
  EXPECT_EQ(img.GetPixelColour(0, 0), (Rgb{1, 2, 3}));
}

TEST(PngDecoder, AncillaryChunkLongerThanTheFileFailsBeforeAllocating) {
  const auto file = MakePng(
      PngSpec{.colourType = kRgb, .samples = [](int, int) { return std::array<uint16_t, 4>{}; }});
  // A zTXt chunk after IHDR naming 1.9 GB (libpng would allocate it all before reading),
  // or one byte more than the file has left for its data and CRC.
  const auto oneTooMany = static_cast<uint32_t>(file.size() - 33 - 4 + 1);
  for (const uint32_t length : {0x74524E53u, oneTooMany}) {
    std::vector<uint8_t> chunk = {0, 0, 0, 0, 'z', 'T', 'X', 't'};
    for (size_t i = 0; i < 4; ++i) chunk[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    auto bad = file;
    bad.insert(bad.begin() + 33, chunk.begin(), chunk.end());
    Image img;
    const Status s = DecodeToImage(DecodePng, bad, img);
    EXPECT_EQ(s.kind(), StatusKind::kMalformed) << length;
    EXPECT_NE(s.reason().find("past the end"), std::string::npos) << s.reason();
  }
}

// A chunk after the image data that names 2 GB the file does not have: the rows are all
// read, and the file counts as ending early, as a chunk cut short does (the reader stops
// feeding zeros long before libpng would have skipped 2 GB of them).
TEST(PngDecoder, CriticalChunkLongerThanTheFileEndsItEarly) {
  const auto file = MakePng(PngSpec{
      .colourType = kRgb, .samples = [](int x, int y) {
        return std::array<uint16_t, 4>{static_cast<uint16_t>(x), static_cast<uint16_t>(y), 7, 0};
      }});
  Image whole;
  ASSERT_TRUE(DecodeToImage(DecodePng, file, whole).ok());
  const std::vector<uint8_t> chunk = {0x7F, 0xFF, 0xFF, 0xF0, 'T', 'L', 'E', 'N', 1, 2, 3};
  auto bad = file;
  bad.insert(bad.end() - 12, chunk.begin(), chunk.end());  // before IEND
  Image img;
  std::string damage;
  const Status s = DecodeToImage(DecodePng, bad, img, DecodeLimits{}, &damage);
  ASSERT_TRUE(s.ok()) << s.reason();
  EXPECT_EQ(damage, "the file ends early");
  EXPECT_TRUE(std::equal(img.Pixels().begin(), img.Pixels().end(), whole.Pixels().begin(),
                         whole.Pixels().end()));
}

TEST(PngDecoder, OversizedHeaderFailsBeforeAllocating) {
  auto file = MakePng(
      PngSpec{.colourType = kRgb, .samples = [](int, int) { return std::array<uint16_t, 4>{}; }});
  // 40000 x 40000 RGB needs 4.8 GB: beyond the 32-bit storage limit.
  for (size_t at : {size_t{16}, size_t{20}}) {
    file[at] = 0;
    file[at + 1] = 0;
    file[at + 2] = 0x9C;
    file[at + 3] = 0x40;
  }
  FixCrc(file, 8);
  Image img;
  const Status s = DecodeToImage(DecodePng, file, img);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.reason().find("too large"), std::string::npos) << s.reason();
}

}  // namespace
}  // namespace pictavo
