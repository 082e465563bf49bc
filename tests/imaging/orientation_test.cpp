// A JPEG's EXIF orientation: each of the eight gives the picture a viewer shows, whole and
// fitted, the same to the bit as turning the stored pixels upright and then fitting them;
// a damaged block keeps the stored pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/decode/decoders.h"
#include "imaging/decode/exif_orientation.h"
#include "imaging/decode/image_load.h"
#include "imaging/prepare/fit.h"
#include "support/fixtures.h"
#include "support/same_picture.h"

namespace pictavo {
namespace {

// The picture is a ramp per channel plus grain from a hash of the position, so neighbouring rows
// and columns differ and a shifted or swapped read shows up. The hash is unsigned, where overflow
// wraps and is well defined.
std::array<uint16_t, 4> Grainy(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // The top byte of the hash, 0 to 255, taken modulo 41 and less 20 gives a grain from -20 to 20.
  const int grain = static_cast<int>((h >> 24) % 41) - 20;
  // Clamping keeps a sample within 8 bits: 250 + 20 becomes 255 and 5 - 20 becomes 0, where a bare
  // cast would wrap.
  auto c = [&](int v) { return static_cast<uint16_t>(std::clamp(v + grain, 0, 255)); };
  return {c((x * 7) % 256), c((y * 5) % 256), c((x + 2 * y) % 256), 0};
}

std::vector<uint8_t> Jpeg(int width, int height, int components, std::vector<uint8_t> app1) {
  fixtures::JpegSpec layout;
  layout.width = width;
  layout.height = height;
  layout.components = components;
  layout.app1 = std::move(app1);
  layout.samples = Grainy;
  return fixtures::MakeJpeg(layout);
}

// Decodes with the orientation switched off, so the references do not rest on the turning under
// test. A failed decode is recorded with EXPECT, since ASSERT cannot be used in a function that
// returns a value.
Image Stored(const std::vector<uint8_t>& file) {
  DecodeLimits limits;
  limits.applyOrientation = false;
  Image picture;
  EXPECT_TRUE(DecodeToImage(DecodeJpeg, file, picture, limits));
  return picture;
}

// The reference turns, each a plain copy of pixels (y from the top).
enum class Turn { kMirror, kFlip, kTranspose };
// Walks the target and looks up the source of each pixel, so every target pixel is written exactly
// once.
Image Turned(const Image& from, Turn turn) {
  const bool transposes = turn == Turn::kTranspose;
  const int w = transposes ? from.height() : from.width();
  const int h = transposes ? from.width() : from.height();
  Image to;
  EXPECT_TRUE(to.Create(w, h, from.bitsPerPixel()));
  std::copy(from.palette().begin(), from.palette().end(), to.MutablePalette().begin());
  // Pixels are copied as whole bytes, 1 at 8 bits and 3 at 24; a depth below 8 would give 0 and
  // copy nothing.
  const size_t bytes = static_cast<size_t>(from.bitsPerPixel() / 8);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sx = x;
      int sy = y;
      if (turn == Turn::kMirror) sx = w - 1 - x;
      if (turn == Turn::kFlip) sy = h - 1 - y;
      // Target (2, 5) reads stored column 5, row 2. The target is as wide as the source is high,
      // so the swapped pair stays in range.
      if (transposes) std::swap(sx, sy);
      // Rows are stored bottom up, so row 0 from the top is Row(height - 1), in the source and in
      // the target alike.
      std::copy_n(from.Row(from.height() - 1 - sy) + static_cast<size_t>(sx) * bytes, bytes,
                  to.Row(h - 1 - y) + static_cast<size_t>(x) * bytes);
    }
  }
  // The resolutions change axes together with the pixels.
  to.dpiX = transposes ? from.dpiY : from.dpiX;
  to.dpiY = transposes ? from.dpiX : from.dpiY;
  return to;
}

// What a viewer shows of stored pixels with each orientation, as a chain of plain turns.
Image Upright(Image picture, int orientation) {
  // Indexed by the EXIF value itself, so slot 0 is only a filler and 1 needs no turn. Order within
  // a chain matters: for 6, a 700x520 picture is transposed to 520x700 and then mirrored, which
  // takes the stored top left pixel to (519, 0), the top right, a clockwise quarter turn.
  const std::vector<std::vector<Turn>> chains = {{},
                                                 {},
                                                 {Turn::kMirror},
                                                 {Turn::kMirror, Turn::kFlip},
                                                 {Turn::kFlip},
                                                 {Turn::kTranspose},
                                                 {Turn::kTranspose, Turn::kMirror},
                                                 {Turn::kTranspose, Turn::kMirror, Turn::kFlip},
                                                 {Turn::kTranspose, Turn::kFlip}};
  for (const Turn t : chains[static_cast<size_t>(orientation)]) picture = Turned(picture, t);
  return picture;
}

struct OrientationCase {
  const char* name;
  int orientation;
  bool bigEndian;
};

class OrientationTest : public testing::TestWithParam<OrientationCase> {};

// A 4:2:0 colour photo wider than the square and a grey one taller than it, so that the
// fit resamples and crops, and a turn that reads the wrong stored row or column shows.
TEST_P(OrientationTest, EqualsTheStoredPixelsTurnedUprightWholeAndFitted) {
  const OrientationCase c = GetParam();
  const std::atomic<bool> cancel{false};
  struct Photo {
    int width, height, components;
  };
  for (const Photo p : {Photo{700, 520, 3}, Photo{300, 610, 1}}) {
    SCOPED_TRACE(std::to_string(p.width) + "x" + std::to_string(p.height));
    const std::vector<uint8_t> file = Jpeg(
        p.width, p.height, p.components, fixtures::ExifWithOrientation(c.orientation, c.bigEndian));
    const Image upright = Upright(Stored(file), c.orientation);

    Image whole;
    ASSERT_TRUE(ImageLoadFromMemory(whole, file));
    EXPECT_TRUE(fixtures::SamePicture(upright, whole));

    // The kept part in the upright picture's terms, from each end.
    const FitAxis end{FitAnchor::kEnd, 0};
    for (const FitPlacement placement : {FitPlacement{}, FitPlacement{end, end}}) {
      for (const TargetDisplay target : {TargetDisplay::kT3, TargetDisplay::kTE}) {
        // FitPicture replaces the picture it is given, so each round starts from a fresh copy of
        // the upright one.
        Image expected = upright;
        FitInfo expectedInfo;
        ASSERT_TRUE(FitPicture(expected, target, placement, cancel, &expectedInfo));
        Image fitted;
        FitInfo info;
        ASSERT_TRUE(LoadFittedPictureFromMemory(file, target, placement, fitted, cancel, &info));
        EXPECT_TRUE(fixtures::SamePicture(expected, fitted));
        EXPECT_EQ(expectedInfo.picture, info.picture);
        EXPECT_EQ(expectedInfo.offsetX, info.offsetX);
        EXPECT_EQ(expectedInfo.offsetY, info.offsetY);

        // With storedOrientation set, the loader must leave the EXIF turn out and match a fit of
        // the pixels as stored.
        FitPlacement stored = placement;
        stored.storedOrientation = true;
        Image asStored = Stored(file);
        ASSERT_TRUE(FitPicture(asStored, target, stored, cancel));
        ASSERT_TRUE(LoadFittedPictureFromMemory(file, target, stored, fitted, cancel));
        EXPECT_TRUE(fixtures::SamePicture(asStored, fitted));
      }
    }
  }
}

// Each value from 1 to 8 appears, and 6 in both byte orders. The names become test names, so they
// must be unique and hold only letters, digits and underscores.
constexpr OrientationCase kOrientations[] = {{"upright", 1, false},
                                             {"mirrored", 2, false},
                                             {"half_turn", 3, true},
                                             {"flipped", 4, false},
                                             {"transposed", 5, true},
                                             {"quarter_clockwise", 6, false},
                                             {"quarter_clockwise_mm", 6, true},
                                             {"transverse", 7, false},
                                             {"quarter_anticlockwise", 8, false}};
INSTANTIATE_TEST_SUITE_P(Exif, OrientationTest, testing::ValuesIn(kOrientations),
                         [](const auto& row) { return std::string(row.param.name); });

// Blocks that declare nothing usable: the stored pixels, and the load still succeeds.
TEST(ExifOrientation, DamagedOrAbsurdBlocksKeepTheStoredPixels) {
  std::vector<uint8_t> good = fixtures::ExifWithOrientation(6);
  // Both intact blocks must be read first; otherwise a reader that finds nothing would pass all
  // the checks below.
  ASSERT_EQ(ExifOrientation(good), 6);
  ASSERT_EQ(ExifOrientation(fixtures::ExifWithOrientation(8, true)), 8);
  struct Damage {
    const char* name;
    std::vector<uint8_t> block;
  };
  // The edits below pick entries by position, so the order here matters. 0x0106 has 6 as its low
  // byte and catches a reader that drops the high one.
  std::vector<Damage> damaged = {
      {"value 0", fixtures::ExifWithOrientation(0)},
      {"value 9", fixtures::ExifWithOrientation(9)},
      {"value 0x0106", fixtures::ExifWithOrientation(0x0106)},
      {"no magic", good},
      {"bad byte order", good},
      {"directory past the end", good},
      {"entry count past the end", good},
      {"wrong type", good},
  };
  damaged[3].block[0] = 'X';
  damaged[4].block[6] = 'Q';
  // The TIFF header starts at byte 6, after the Exif signature, which puts the directory offset at
  // bytes 10 to 13.
  damaged[5].block[10] = 0xF0;
  // The entry count follows the 8-byte TIFF header; 255 entries of 12 bytes would take 3060 bytes.
  damaged[6].block[14] = 0xFF;
  damaged[7].block[30] = 4;  // the orientation entry's type: LONG
  // Every cut short before the directory ends.
  for (size_t n = 0; n < good.size() - 4; ++n) {
    // The cuts start with an empty block and are appended, so the positions used above and below
    // stay valid.
    damaged.push_back(
        {"cut", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n))});
  }
  for (const Damage& d : damaged) {
    SCOPED_TRACE(d.name);
    EXPECT_EQ(ExifOrientation(d.block), kOrientationUpright);
  }
  // Positions 5 and 7 are the directory past the end and the wrong type, here taken through a
  // whole load.
  for (const size_t d : {size_t{5}, size_t{7}}) {
    SCOPED_TRACE(damaged[d].name);
    // The sides differ, so a quarter turn made by mistake would change the size too.
    const std::vector<uint8_t> file = Jpeg(40, 24, 3, damaged[d].block);
    Image whole;
    ASSERT_TRUE(ImageLoadFromMemory(whole, file));
    EXPECT_TRUE(fixtures::SamePicture(Stored(file), whole));
  }
}

}  // namespace
}  // namespace pictavo
