// Loading and fitting in one pass against the whole-picture path (ImageLoad, then
// FitPicture): the same picture to the bit, the same FitInfo, the same refusals, on a
// table of pictures of every kind and size the fit treats differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/decode/decoders.h"
#include "imaging/decode/image_load.h"
#include "imaging/decode/row_sink.h"
#include "imaging/prepare/fit.h"
#include "imaging/prepare/prepare.h"
#include "support/bmp_fixture.h"
#include "support/fixtures.h"
#include "support/same_picture.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace pictavo {
namespace {

using fixtures::JpegSpec;
using fixtures::MakeJpeg;
using fixtures::PngSpec;

// Gradients with grain and hard edges, so that a chroma sample taken from the wrong
// neighbour or a row off by one shows in the result.
std::array<uint16_t, 4> Grainy(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h = (h ^ (h >> 13)) * 1274126177u;
  const int grain = static_cast<int>((h >> 24) % 41) - 20;
  auto c = [&](int v) { return static_cast<uint16_t>(std::clamp(v + grain, 0, 255)); };
  const int edge = ((x / 37) + (y / 23)) % 2 ? 60 : 0;
  return {c((x * 7) % 256 - edge), c((y * 5) % 256), c((x + y) % 256 + edge), c((x * y) % 256)};
}

// `dataPassedOver`: the load passed over entropy data below the kept rows, where corrupt
// data is not seen (an early end of the file still is).
void ExpectSameInfo(const FitInfo& a, const FitInfo& b, bool dataPassedOver = false) {
  EXPECT_EQ(a.fitted, b.fitted);
  EXPECT_EQ(a.cover, b.cover);
  EXPECT_EQ(a.offsetX, b.offsetX);
  EXPECT_EQ(a.offsetY, b.offsetY);
  if (dataPassedOver && a.damage == "the picture data is corrupt" && b.damage.empty()) return;
  EXPECT_EQ(a.damage, b.damage);
}

// Both paths on the same bytes: the same failure, or the same picture and FitInfo.
void ExpectSameAsWholePath(const std::vector<uint8_t>& file, TargetDisplay target,
                           const FitPlacement& placement, bool dataPassedOver = false) {
  const std::atomic<bool> cancel{false};
  Image expected;
  FitInfo expectedInfo;
  std::string damage;
  const Status loaded = DecodeToImage(DecodePicture, file, expected, DecodeLimits{}, &damage);
  if (loaded) {
    ASSERT_TRUE(FitPicture(expected, target, placement, cancel, &expectedInfo));
    expectedInfo.damage = damage;
  }

  Image actual;
  FitInfo actualInfo;
  const Status streamed =
      LoadFittedPictureFromMemory(file, target, placement, actual, cancel, &actualInfo);
  ASSERT_EQ(loaded.ok(), streamed.ok()) << streamed.reason();
  if (!loaded) {
    EXPECT_EQ(loaded.reason(), streamed.reason());
    EXPECT_FALSE(actual.IsValid());
    return;
  }
  EXPECT_TRUE(fixtures::SamePicture(expected, actual));
  ExpectSameInfo(expectedInfo, actualInfo, dataPassedOver);
}

// The same through a file: a JPEG is then decoded from the file in pieces.
void ExpectSameFromFile(const std::vector<uint8_t>& file, TargetDisplay target,
                        const FitPlacement& placement) {
  const std::atomic<bool> cancel{false};
  Image fromMemory;
  FitInfo memoryInfo;
  const Status inMemory =
      LoadFittedPictureFromMemory(file, target, placement, fromMemory, cancel, &memoryInfo);
  fixtures::TempDir dir;
  const std::string path = dir / "picture";
  fixtures::WriteFile(path, file);
  Image fromFile;
  FitInfo fileInfo;
  const Status loaded = LoadFittedPicture(path, target, placement, fromFile, cancel, &fileInfo);
  ASSERT_EQ(inMemory.ok(), loaded.ok()) << loaded.reason();
  if (!inMemory) {
    EXPECT_EQ(path + ": " + inMemory.reason(), loaded.reason());
    return;
  }
  EXPECT_TRUE(fixtures::SamePicture(fromMemory, fromFile));
  ExpectSameInfo(memoryInfo, fileInfo);
}

struct Fixture {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  // 8-bit palette pictures are resampled through a nearest-colour search over 256 entries
  // per pixel: the first two choices only, to keep the table quick.
  size_t choices = 7;
};
Fixture Few(Fixture f) {
  f.choices = 2;
  return f;
}
void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

Fixture Jpeg(const char* name, JpegSpec layout) {
  layout.samples = Grainy;
  return {name, [layout] { return MakeJpeg(layout); }};
}

// A palette of `count` colours spread over the cube; samples pick entries by position.
Fixture Png(const char* name, PngSpec layout, int paletteSize = 0) {
  for (int i = 0; i < paletteSize; ++i) {
    layout.palette.push_back(Rgb{static_cast<uint8_t>(i * 97), static_cast<uint8_t>(i * 53 + 20),
                                 static_cast<uint8_t>(255 - i * 31)});
  }
  layout.samples = [layout, paletteSize](int x, int y) {
    std::array<uint16_t, 4> s = Grainy(x, y);
    if (paletteSize > 0) s[0] = static_cast<uint16_t>((s[0] + s[1]) % paletteSize);
    const int top = (1 << layout.bitDepth) - 1;
    if (layout.colourType == 0 || layout.colourType == 4)
      s[0] = static_cast<uint16_t>(s[0] * top / 255);
    if (layout.bitDepth == 16)
      for (uint16_t& v : s) v = static_cast<uint16_t>(v * 257 + (x & 255));
    return s;
  };
  return {name, [layout] { return fixtures::MakePng(layout); }};
}

Fixture Bmp(const char* name, bitmap_test::BmpFixture layout, int paletteSize = 0,
            bool runLength = false) {
  for (int i = 0; i < paletteSize; ++i) {
    layout.palette.push_back({static_cast<uint8_t>(i * 97), static_cast<uint8_t>(i * 53 + 20),
                              static_cast<uint8_t>(255 - i * 31)});
  }
  const int bits = layout.bitCount;
  layout.sample = [bits, paletteSize](int x, int y) {
    const std::array<uint16_t, 4> s = Grainy(x, y);
    if (paletteSize > 0) return static_cast<uint32_t>((s[0] + s[1]) % paletteSize);
    if (bits == 16)
      return static_cast<uint32_t>(((s[0] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[2] >> 3));
    return (uint32_t{s[0]} << 16) | (uint32_t{s[1]} << 8) | s[2];
  };
  if (runLength) return {name, [layout] { return bitmap_test::MakeRleBmp(layout); }};
  return {name, [layout] { return bitmap_test::MakeBmp(layout); }};
}

// A GIF of 16 or 64 colours (4 or 8 bits deep), interlaced or not, with a transparent index.
Fixture Gif(const char* name, int width, int height, bool interlaced, int colours = 64) {
  fixtures::GifSpec layout;
  layout.screenWidth = layout.width = width;
  layout.screenHeight = layout.height = height;
  for (int i = 0; i < colours; ++i) {
    layout.globalPalette.push_back(Rgb{static_cast<uint8_t>(i * 97), static_cast<uint8_t>(i * 53),
                                       static_cast<uint8_t>(255 - i * 31)});
  }
  layout.interlaced = interlaced;
  layout.transparent = 5;
  layout.index = [colours](int x, int y) {
    const std::array<uint16_t, 4> s = Grainy(x, y);
    return (s[0] + s[1]) % colours;
  };
  return {name, [layout] { return fixtures::MakeGif(layout); }};
}

// Every kind of picture the streaming decoders read, and the sizes the fit treats
// differently: larger and smaller than the square, landscape and portrait (stops early), a
// side of 480 or 320, a square covering size, 1xN and Nx1, and odd sizes that put crops at
// odd columns. Interlaced PNG takes the whole-picture path and must agree all the same.
const std::vector<Fixture> kFixtures = {
    Jpeg("landscape_420", {.width = 1203, .height = 677}),
    Jpeg("portrait_420", {.width = 677, .height = 1203}),
    Jpeg("landscape_422", {.width = 700, .height = 410, .lumaH = 2, .lumaV = 1}),
    Jpeg("portrait_440", {.width = 410, .height = 700, .lumaH = 1, .lumaV = 2}),
    Jpeg("landscape_444", {.width = 999, .height = 501, .lumaH = 1, .lumaV = 1}),
    Jpeg("restarts", {.width = 601, .height = 400, .restartRows = 3}),
    Jpeg("progressive", {.width = 800, .height = 500, .progressive = true}),
    Jpeg("progressive_portrait", {.width = 500, .height = 900, .progressive = true}),
    Jpeg("progressive_dc_only", {.width = 800, .height = 500, .progressive = true, .dcOnly = true}),
    Few(Jpeg("grey", {.width = 420, .height = 217, .components = 1})),
    Jpeg("cmyk_adobe", {.width = 500, .height = 303, .components = 4}),
    Jpeg("cmyk_plain", {.width = 303, .height = 500, .components = 4, .adobeMarker = false}),
    Jpeg("square", {.width = 700, .height = 700}),
    Jpeg("small", {.width = 97, .height = 61}),
    Jpeg("small_portrait", {.width = 61, .height = 97}),
    Jpeg("side_480", {.width = 480, .height = 777}),
    Jpeg("side_320", {.width = 320, .height = 777}),
    Jpeg("square_320", {.width = 320, .height = 320}),
    Jpeg("one_column", {.width = 1, .height = 2}),
    Jpeg("one_column_too_tall_to_cover", {.width = 1, .height = 65000, .components = 1}),
    Jpeg("one_row", {.width = 2, .height = 1}),
    Jpeg("one_pixel", {.width = 1, .height = 1}),
    Png("png_rgb", {.width = 601, .height = 333, .colourType = 2}),
    Png("png_rgba16_portrait", {.width = 333, .height = 601, .colourType = 6, .bitDepth = 16}),
    Png("png_rgb_interlaced", {.width = 401, .height = 233, .colourType = 2, .interlaced = true}),
    Few(Png("png_grey", {.width = 333, .height = 533, .colourType = 0})),
    Png("png_grey2", {.width = 533, .height = 333, .colourType = 0, .bitDepth = 2}),
    Few(Png("png_grey_alpha", {.width = 301, .height = 700, .colourType = 4})),
    Few(Png("png_palette8", {.width = 301, .height = 201, .colourType = 3}, 200)),
    Png("png_palette4_trns",
        {.width = 703, .height = 301, .colourType = 3, .bitDepth = 4, .trns = {0, 128, 255}}, 16),
    Png("png_palette2", {.width = 301, .height = 703, .colourType = 3, .bitDepth = 2}, 4),
    Png("png_palette1_transparent",
        {.width = 901, .height = 201, .colourType = 3, .bitDepth = 1, .trns = {0}}, 2),
    Png("png_one_column", {.width = 1, .height = 3, .colourType = 3, .bitDepth = 4}, 16),
    Bmp("bmp_rgb24", {.width = 601, .height = 333, .bitCount = 24}),
    Bmp("bmp_rgb24_top_down_portrait", {.width = 333, .height = -601, .bitCount = 24}),
    Bmp("bmp_rgb565", {.width = 703,
                       .height = 301,
                       .bitCount = 16,
                       .compression = 3,
                       .masks = {0xF800, 0x07E0, 0x001F}}),
    Bmp("bmp_rgb32_top_down", {.width = 301,
                               .height = -703,
                               .bitCount = 32,
                               .compression = 3,
                               .masks = {0xFF0000, 0xFF00, 0xFF}}),
    Few(Bmp("bmp_palette8", {.width = 301, .height = 201, .bitCount = 8, .clrUsed = 40}, 40)),
    Bmp("bmp_palette4_top_down", {.width = 301, .height = -401, .bitCount = 4}, 16),
    Bmp("bmp_palette1", {.width = 301, .height = 151, .bitCount = 1}, 2),
    // Decoded whole, then fitted from their rows: thin and wide shapes whose covering size
    // is many times the kept part (small, as the whole-picture path resamples all of it).
    Few(Gif("gif_wide", 40, 4, false, 16)),
    Few(Gif("gif_thin_interlaced", 4, 40, true, 16)),
    Gif("gif_landscape", 601, 333, false, 16),
    Few(Bmp("bmp_rle8_wide", {.width = 20, .height = 4, .bitCount = 8}, 40, true)),
    Few(Bmp("bmp_rle4_thin", {.width = 4, .height = 40, .bitCount = 4}, 16, true)),
    Bmp("bmp_rle4_portrait", {.width = 333, .height = 601, .bitCount = 4}, 16, true),
};

// Both fit sizes, and the kept part at the default (left, top), centred, at the end, at
// small offsets (for the TE one the 480 kept may run past the covering size's edge) and
// past the last offset (clamped).
struct Choice {
  TargetDisplay target;
  FitPlacement placement;
};
const Choice kChoices[] = {
    {TargetDisplay::kT3, {}},
    {TargetDisplay::kTE, {}},
    {TargetDisplay::kT3, {{FitAnchor::kCenter, 0}, {FitAnchor::kCenter, 0}}},
    {TargetDisplay::kTE, {{FitAnchor::kEnd, 0}, {FitAnchor::kEnd, 0}}},
    {TargetDisplay::kT3, {{FitAnchor::kOffset, 1}, {FitAnchor::kOffset, 7}}},
    {TargetDisplay::kTE, {{FitAnchor::kOffset, 100000}, {FitAnchor::kOffset, 100000}}},
    {TargetDisplay::kTE, {{FitAnchor::kOffset, 37}, {FitAnchor::kOffset, 5}}},
};

class StreamFitTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(StreamFitTest, SameAsLoadThenFitForEveryKeptPartAndTarget) {
  const std::vector<uint8_t> file = GetParam().make();
  for (size_t i = 0; i < GetParam().choices; ++i) {
    const Choice& c = kChoices[i];
    SCOPED_TRACE("target " + std::to_string(NumberOf(c.target)) + ", anchors " +
                 std::to_string(static_cast<int>(c.placement.x.anchor)) + ", offsets " +
                 std::to_string(c.placement.x.offset) + "," + std::to_string(c.placement.y.offset));
    ExpectSameAsWholePath(file, c.target, c.placement);
    ExpectSameFromFile(file, c.target, c.placement);
  }
}

// A truncated file decodes to the same partial picture, or fails the same way, wherever
// it is cut: in the headers, the first rows, the rows the fit reads and the rows after.
TEST_P(StreamFitTest, TruncatedFilesGiveTheSameResult) {
  const std::vector<uint8_t> file = GetParam().make();
  for (const double part : {0.05, 0.5, 0.97}) {
    SCOPED_TRACE("kept " + std::to_string(part));
    const std::vector<uint8_t> cut(
        file.begin(), file.begin() + static_cast<long>(static_cast<double>(file.size()) * part));
    ExpectSameAsWholePath(cut, TargetDisplay::kT3, FitPlacement{});
    ExpectSameFromFile(cut, TargetDisplay::kT3, FitPlacement{});
  }
}

// Damage after the rows the fit reads (here a second start of image after the scan, which
// libjpeg refuses when it reads on to the end) fails the load as the whole picture's does,
// whether the fit stops early (portrait) or reads every row (landscape).
// Damage below the kept rows (the portrait) or anywhere (the landscape) ends the load, or
// does not, exactly as the whole picture's load meets it: markers read after the scan, a
// stray marker inside the entropy data with and without restart markers, an early end (and
// no damage at all).
TEST(StreamFit, DamageBelowTheKeptRowsActsAsOnTheWholePicture) {
  struct Damage {
    const char* name;
    std::vector<uint8_t> bytes;
    bool inData;  // inserted at 80 % of the file, else just before the end of image
    bool fails;   // what the whole load does without restart markers
  };
  const Damage damages[] = {
      {"none", {}, false, false},
      {"second start of image", {0xFF, 0xD8}, false, true},
      {"table of bad length", {0xFF, 0xC4, 0x00, 0x03, 0x25}, false, true},
      {"unknown marker after the scan", {0xFF, 0x05}, false, true},
      {"unknown marker in the data", {0xFF, 0x05}, true, true},
      {"end of image in the data", {0xFF, 0xD9}, true, false},
      {"restart marker in the data", {0xFF, 0xD3}, true, false},
  };
  struct Layout {
    bool progressive;
    int restartRows;
  };
  for (const Layout& l : {Layout{false, 0}, Layout{false, 2}, Layout{true, 0}}) {
    for (const auto& size : {std::pair{300, 900}, std::pair{900, 300}}) {
      JpegSpec layout{.width = size.first,
                      .height = size.second,
                      .progressive = l.progressive,
                      .restartRows = l.restartRows};
      layout.samples = Grainy;
      const std::vector<uint8_t> clean = MakeJpeg(layout);
      ASSERT_EQ(clean[clean.size() - 2], 0xFF);
      for (const Damage& d : damages) {
        SCOPED_TRACE(std::string(d.name) + (l.progressive ? ", progressive" : "") +
                     (l.restartRows > 0 ? ", restart markers" : "") + ", " +
                     std::to_string(size.first) + "x" + std::to_string(size.second));
        std::vector<uint8_t> file = clean;
        const size_t at = d.inData ? file.size() * 4 / 5 : file.size() - 2;
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), d.bytes.begin(), d.bytes.end());
        if (!l.progressive && l.restartRows == 0) {
          Image whole;
          ASSERT_EQ(ImageLoadFromMemory(whole, file).ok(), !d.fails);
        }
        const bool portrait = size.first < size.second;
        ExpectSameAsWholePath(file, TargetDisplay::kT3, FitPlacement{}, d.inData && portrait);
        ExpectSameFromFile(file, TargetDisplay::kT3, FitPlacement{});
        if (!l.progressive && !d.fails) {
          // The whole picture flags damage in the data; the early end is none.
          Image whole;
          std::string damage;
          ASSERT_TRUE(DecodeToImage(DecodePicture, file, whole, DecodeLimits{}, &damage));
          EXPECT_EQ(damage, d.inData ? "the picture data is corrupt" : "");
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, StreamFitTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& row) { return std::string(row.param.name); });

// Records the rows handed over by a decoder, to compare the decoded columns with a whole
// decode of the same bytes.
class RecordingSink final : public RowSink {
 public:
  // With a period, the sink reads only the first `kept` rows of every `period` rows.
  explicit RecordingSink(RowPlan plan, int period = 0, int kept = 0)
      : wanted_(plan), period_(period), kept_(kept) {}
  int NextRow(int y) const override {
    if (period_ == 0 || y % period_ < kept_) return y;
    return (y / period_ + 1) * period_;
  }
  Status Begin(PictureHeader& header, RowPlan& plan) override {
    plan = wanted_;
    width_ = header.width;
    stride_ = Image::StrideFor(header.width, header.bitsPerPixel);
    rows_.assign(static_cast<size_t>(header.height) * stride_, 0);
    return Status::Ok();
  }
  uint8_t* RowBuffer(int y) override { return rows_.data() + static_cast<size_t>(y) * stride_; }
  bool RowDone(int y) override {
    done_.push_back(y);
    return true;
  }
  const uint8_t* Row(int y) const { return rows_.data() + static_cast<size_t>(y) * stride_; }
  const std::vector<int>& done() const { return done_; }

 private:
  RowPlan wanted_;
  int period_ = 0;
  int kept_ = 0;
  int width_ = 0;
  size_t stride_ = 0;
  std::vector<uint8_t> rows_;
  std::vector<int> done_;
};

// Every chroma sampling, progressive too, in a 301x200 picture.
struct Sampling {
  int h, v, components;
  bool progressive;
  bool dcOnly = false;
};
constexpr Sampling kSamplings[] = {{2, 2, 3, false}, {2, 1, 3, false},      {1, 2, 3, false},
                                   {1, 1, 3, false}, {2, 2, 3, true},       {1, 1, 1, false},
                                   {1, 1, 4, false}, {2, 2, 3, true, true}, {1, 1, 3, true, true}};

std::vector<uint8_t> SampledJpeg(const Sampling& s) {
  JpegSpec layout{.width = 301,
                  .height = 200,
                  .components = s.components,
                  .progressive = s.progressive,
                  .dcOnly = s.dcOnly,
                  .lumaH = s.h,
                  .lumaV = s.v};
  layout.samples = Grainy;
  return MakeJpeg(layout);
}

std::string SamplingName(const Sampling& s) {
  return "sampling " + std::to_string(s.h) + "x" + std::to_string(s.v) + " of " +
         std::to_string(s.components) + (s.progressive ? ", progressive" : "") +
         (s.dcOnly ? ", DC only" : "");
}

// The sink's rows `rows`, in the plan's columns, are those of the whole decode.
void ExpectRowsAsWhole(const Image& whole, const RecordingSink& sink, const RowPlan& plan,
                       const std::vector<int>& rows) {
  const size_t pixelBytes = static_cast<size_t>(whole.bitsPerPixel() / 8);
  const size_t first = pixelBytes * static_cast<size_t>(plan.firstColumn);
  const size_t count = pixelBytes * static_cast<size_t>(plan.endColumn - plan.firstColumn);
  for (int y : rows) {
    const uint8_t* expected = whole.Row(whole.height() - 1 - y) + first;
    ASSERT_TRUE(std::equal(expected, expected + count, sink.Row(y) + first)) << "row " << y;
  }
}

// Decoding only some columns gives those columns exactly as a whole decode does, for
// every chroma sampling and for cuts at, next to and between iMCU edges.
TEST(JpegRowsToSink, ColumnsAndRowsMatchAWholeDecode) {
  const RowPlan plans[] = {{0, 301, 0, 200},  {1, 2, 0, 200},       {15, 17, 3, 150},
                           {16, 32, 10, 11},  {17, 31, 0, 200},     {31, 33, 199, 200},
                           {150, 301, 0, 80}, {299, 301, 100, 200}, {37, 263, 1, 199}};
  for (const Sampling& s : kSamplings) {
    const std::vector<uint8_t> file = SampledJpeg(s);
    Image whole;
    ASSERT_TRUE(ImageLoadFromMemory(whole, file));
    for (const RowPlan& plan : plans) {
      SCOPED_TRACE(SamplingName(s) + ", columns " + std::to_string(plan.firstColumn) + ".." +
                   std::to_string(plan.endColumn));
      RecordingSink sink(plan);
      ASSERT_TRUE(DecodePicture(file, sink));
      // Every row from the plan's first to its last arrives in order, and no row after it.
      std::vector<int> rows;
      for (int y = plan.firstRow; y < plan.endRow; ++y) rows.push_back(y);
      ASSERT_EQ(sink.done(), rows);
      ExpectRowsAsWhole(whole, sink, plan, rows);
    }
  }
}

// Rows a sink passes over are not handed over, and the rows after them come out as in a
// whole decode: gaps within a row group, gaps across several, with and without a crop.
TEST(JpegRowsToSink, PassedOverRowsLeaveTheRestAsAWholeDecode) {
  struct Gaps {
    int period, kept;
  };
  const Gaps gaps[] = {{7, 4}, {40, 1}, {17, 2}, {33, 3}};
  const RowPlan plans[] = {{0, 301, 0, 200}, {37, 263, 5, 190}};
  for (const Sampling& s : kSamplings) {
    const std::vector<uint8_t> file = SampledJpeg(s);
    Image whole;
    ASSERT_TRUE(ImageLoadFromMemory(whole, file));
    for (const RowPlan& plan : plans) {
      for (const Gaps& g : gaps) {
        SCOPED_TRACE(SamplingName(s) + ", " + std::to_string(g.kept) + " rows of " +
                     std::to_string(g.period) + ", from row " + std::to_string(plan.firstRow));
        RecordingSink sink(plan, g.period, g.kept);
        ASSERT_TRUE(DecodePicture(file, sink));
        // The plan's first row, then each row the sink asks for next.
        std::vector<int> rows;
        for (int y = plan.firstRow; y < plan.endRow; y = sink.NextRow(y + 1)) rows.push_back(y);
        ASSERT_EQ(sink.done(), rows);
        ExpectRowsAsWhole(whole, sink, plan, rows);
      }
    }
  }
}

// PNG and BMP rows, in every depth and row order, arrive as the whole decode has them, an
// interlaced PNG's and an RLE BMP's (decoded whole first) too.
TEST(RowsToSink, PngAndBmpRowsMatchAWholeDecode) {
  const Fixture fixtures[] = {
      Png("rgb16", {.width = 77, .height = 50, .colourType = 6, .bitDepth = 16}),
      Png("grey2", {.width = 77, .height = 50, .colourType = 0, .bitDepth = 2}),
      Png("palette2", {.width = 77, .height = 50, .colourType = 3, .bitDepth = 2}, 4),
      Png("palette1", {.width = 77, .height = 50, .colourType = 3, .bitDepth = 1}, 2),
      Bmp("bmp24", {.width = 77, .height = 50, .bitCount = 24}),
      Bmp("bmp4_top_down", {.width = 77, .height = -50, .bitCount = 4}, 16),
      Bmp("bmp565", {.width = 77,
                     .height = 50,
                     .bitCount = 16,
                     .compression = 3,
                     .masks = {0xF800, 0x07E0, 0x001F}}),
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> file = f.make();
    Image whole;
    ASSERT_TRUE(ImageLoadFromMemory(whole, file));
    RecordingSink sink(RowPlan{0, 77, 0, 30});
    ASSERT_TRUE(DecodePicture(file, sink));
    EXPECT_EQ(sink.done().size(), 30u);  // none after the plan's last
    const size_t bytes = (77 * static_cast<size_t>(whole.bitsPerPixel()) + 7) / 8;
    for (int y = 0; y < 30; ++y) {
      const uint8_t* expected = whole.Row(whole.height() - 1 - y);
      ASSERT_TRUE(std::equal(expected, expected + bytes, sink.Row(y))) << "row " << y;
    }
  }
  const std::string rleCorpus = std::string(PICTAVO_SOURCE_DIR) + "/fuzz/corpus/image_load/";
  const std::vector<uint8_t> wholeOnly[] = {
      Png("interlaced", {.width = 77, .height = 50, .colourType = 2, .interlaced = true}).make(),
      fixtures::ReadFile(rleCorpus + "rle8.bmp"), fixtures::ReadFile(rleCorpus + "rle4.bmp")};
  for (const std::vector<uint8_t>& file : wholeOnly) {
    Image whole;
    ASSERT_TRUE(ImageLoadFromMemory(whole, file));
    RecordingSink sink(RowPlan{0, whole.width(), 0, 2});
    ASSERT_TRUE(DecodePicture(file, sink));
    EXPECT_EQ(sink.done(), (std::vector<int>{0, 1}));
    const size_t bytes = Image::StrideFor(whole.width(), whole.bitsPerPixel());
    for (int y = 0; y < 2; ++y) {
      const uint8_t* expected = whole.Row(whole.height() - 1 - y);
      EXPECT_TRUE(std::equal(expected, expected + bytes, sink.Row(y))) << "row " << y;
    }
  }
}

// The decoder's refusals come first: a picture over the limit or of an unsupported layout
// is refused with ImageLoad's reason, by both loads.
TEST(StreamFit, RefusesWhatImageLoadRefusesForTheSameReason) {
  JpegSpec layout{.width = 900, .height = 700};
  layout.samples = Grainy;
  const std::vector<uint8_t> file = MakeJpeg(layout);
  const std::atomic<bool> cancel{false};
  Image whole;
  const Status refused = ImageLoadFromMemory(whole, file, 900 * 700 - 1);
  ASSERT_FALSE(refused);
  Image fitted;
  const Status streamed = LoadFittedPictureFromMemory(file, TargetDisplay::kT3, FitPlacement{},
                                                      fitted, cancel, nullptr, 900 * 700 - 1);
  EXPECT_EQ(streamed.reason(), refused.reason());
  EXPECT_FALSE(fitted.IsValid());

  const std::vector<uint8_t> garbage{0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02};
  ExpectSameAsWholePath(garbage, TargetDisplay::kT3, FitPlacement{});
  ExpectSameAsWholePath({}, TargetDisplay::kT3, FitPlacement{});
}

// From a file: the same picture, and ImageLoad's reasons for files that cannot be read.
TEST(StreamFit, FilesLoadAsImageLoadLoadsThem) {
  fixtures::TempDir dir;
  JpegSpec layout{.width = 700, .height = 300};
  layout.samples = Grainy;
  fixtures::WriteFile(dir / "picture.jpg", MakeJpeg(layout));
  fixtures::WriteFile(dir / "empty.jpg", std::vector<uint8_t>{});
  const std::atomic<bool> cancel{false};
  for (const std::string& path :
       {dir / "picture.jpg", dir / "empty.jpg", dir / "absent.jpg", dir.path()}) {
    SCOPED_TRACE(path);
    Image expected;
    const Status loaded = ImageLoad(expected, path);
    if (loaded) {
      ASSERT_TRUE(FitPicture(expected, TargetDisplay::kT3, FitPlacement{}, cancel));
    }
    Image actual;
    const Status streamed =
        LoadFittedPicture(path, TargetDisplay::kT3, FitPlacement{}, actual, cancel);
    ASSERT_EQ(loaded.ok(), streamed.ok());
    EXPECT_EQ(loaded.reason(), streamed.reason());
    if (loaded) {
      EXPECT_TRUE(fixtures::SamePicture(expected, actual));
    }
  }
}

// Preparing while the rest of the file is still read gives what loading and then preparing
// gives: a portrait prepared early, a picture that takes the whole path, a file damaged
// after the fitted rows (nothing changes), a missing file.
TEST(StreamFit, LoadAndPrepareMatchesLoadThenPrepare) {
  fixtures::TempDir dir;
  JpegSpec portrait{.width = 300, .height = 1100};
  portrait.samples = Grainy;
  std::vector<uint8_t> file = MakeJpeg(portrait);
  fixtures::WriteFile(dir / "portrait.jpg", file);
  file.insert(file.end() - 2, {0xFF, 0xD8});
  fixtures::WriteFile(dir / "damaged.jpg", file);
  fixtures::WriteFile(
      dir / "picture.gif",
      fixtures::MakeGif(
          {.screenWidth = 600,
           .screenHeight = 200,
           .globalPalette = {{0, 0, 0}, {250, 20, 20}, {20, 250, 90}, {255, 255, 255}},
           .width = 600,
           .height = 200,
           .index = [](int x, int y) { return (x / 7 + y / 5) % 4; }}));
  AdjustmentSettings settings;
  settings.gamma = 1.3f;
  settings.brightness = 10;
  settings.mask = true;
  const std::atomic<bool> cancel{false};
  for (const TargetDisplay target : {TargetDisplay::kT3, TargetDisplay::kTE}) {
    settings.targetDisplay = target;
    for (const std::string& path :
         {dir / "portrait.jpg", dir / "damaged.jpg", dir / "picture.gif", dir / "absent.jpg"}) {
      SCOPED_TRACE(path + " target " + std::to_string(NumberOf(target)));
      Image expectedFitted;
      Image expectedPrepared;
      const Status loaded = LoadFittedPicture(path, target, FitPlacement{}, expectedFitted, cancel);
      Status prepared = Status::Ok();
      if (loaded) prepared = PreparePicture(expectedFitted, expectedPrepared, settings, cancel);

      Image fitted;
      Image preparedHere;
      ASSERT_TRUE(fitted.Create(3, 3, 24));
      ASSERT_TRUE(preparedHere.Create(5, 5, 8));
      FitInfo info;
      const LoadAndPrepareResult both = LoadAndPreparePicture(path, settings, FitPlacement{},
                                                              fitted, preparedHere, cancel, &info);
      ASSERT_EQ(loaded.ok(), both.load.ok());
      EXPECT_EQ(loaded.reason(), both.load.reason());
      if (!loaded) {
        EXPECT_EQ(fitted.width(), 3);
        EXPECT_EQ(preparedHere.width(), 5);
        continue;
      }
      ASSERT_TRUE(prepared.ok() && both.prepare.ok()) << both.prepare.reason();
      EXPECT_TRUE(fixtures::SamePicture(expectedFitted, fitted));
      EXPECT_TRUE(fixtures::SamePicture(expectedPrepared, preparedHere));
      EXPECT_TRUE(info.fitted);
    }
  }
}

TEST(StreamFit, CancelledLoadFailsAndLeavesThePictureAlone) {
  // Landscape reads every row; portrait stops early while the rest is checked aside.
  for (const auto& size : {std::pair{900, 700}, std::pair{300, 1100}}) {
    JpegSpec layout{.width = size.first, .height = size.second};
    layout.samples = Grainy;
    const std::vector<uint8_t> file = MakeJpeg(layout);
    const std::atomic<bool> cancel{true};
    Image fitted;
    ASSERT_TRUE(fitted.Create(3, 3, 24));
    const Status s =
        LoadFittedPictureFromMemory(file, TargetDisplay::kT3, FitPlacement{}, fitted, cancel);
    EXPECT_EQ(s.reason(), "cancelled");
    EXPECT_EQ(fitted.width(), 3);
  }
}

}  // namespace
}  // namespace pictavo
