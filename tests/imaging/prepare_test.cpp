// The preparation pipeline: slider formulas, the fit, the adjustments, the reduction, the
// mask and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "imaging/ops/crop_expand.h"
#include "imaging/ops/resample.h"
#include "imaging/prepare/adjust.h"
#include "imaging/prepare/palm_palette.h"
#include "imaging/prepare/prepare.h"
#include "imaging/prepare/reduce.h"
#include "support/photo_like.h"
#include "support/same_picture.h"

namespace pictavo {
namespace {

// These tests drive PreparePicture from source picture to prepared picture and compare each stage
// with an independent statement of the result. Slider positions become gamma, brightness and
// contrast. The source is then fitted in place, so it is both input and output, while the
// adjusted, reduced and masked picture goes to a separate image. Expected pictures are built from
// the single image operations, and mask areas from small rules over column and row. The
// cancellation tests use a flag set before the call to show how far each picture has changed when
// the work stops.
constexpr Rgb kWhite{255, 255, 255};

// One slider position with the three values its formulas must give.
struct SliderRow {
  int position;
  float gamma;
  int32_t brightness;
  int32_t contrast;
};

// Both ends, the middle and their neighbours. Position 21 is the neutral one, with brightness 0,
// contrast 0 and gamma close to 1. Gamma rises by about 0.0488 a step, so 20 steps from 0.0288 at
// position 1 give 1.0044 at 21.
constexpr SliderRow kSliderRows[] = {
    {1, 0.028780488f, -248, -97}, {2, 0.077560976f, -236, -92}, {20, 0.95560974f, -12, -4},
    {21, 1.0043902f, 0, 0},       {22, 1.0531707f, 12, 5},      {40, 1.9312195f, 236, 93},
    {41, 1.98f, 249, 98},
};

TEST(SliderPositions, ValueTable) {
  for (const SliderRow& row : kSliderRows) {
    // The float is compared exactly, so a rearranged formula that rounds the last bit differently
    // fails here.
    EXPECT_EQ(GammaFromPosition(row.position), row.gamma) << row.position;
    EXPECT_EQ(BrightnessFromPosition(row.position), row.brightness) << row.position;
    EXPECT_EQ(ContrastFromPosition(row.position), row.contrast) << row.position;
  }
}

TEST(SliderPositions, MonotonicOverTheWholeRange) {
  // Stops one short of the maximum because the body reads p + 1. Strict growth means that no two
  // neighbouring positions round to the same brightness or contrast.
  for (int p = kSliderMin; p < kSliderMax; ++p) {
    EXPECT_LT(GammaFromPosition(p), GammaFromPosition(p + 1));
    EXPECT_LT(BrightnessFromPosition(p), BrightnessFromPosition(p + 1));
    EXPECT_LT(ContrastFromPosition(p), ContrastFromPosition(p + 1));
  }
}

// Settings with all three sliders at their start position, so that tests about fit, mask or
// cancellation vary only the target and the mask.
AdjustmentSettings Defaults(TargetDisplay target, bool mask = false) {
  AdjustmentSettings s;
  s.gamma = GammaFromPosition(kSliderStart);
  s.brightness = BrightnessFromPosition(kSliderStart);
  s.contrast = ContrastFromPosition(kSliderStart);
  s.mask = mask;
  s.targetDisplay = target;
  return s;
}

// --- Fit ---

struct FitCase {
  const char* name;
  int width, height;
  TargetDisplay target;
  int resampledWidth, resampledHeight;  // 0: not resampled
  int resultWidth, resultHeight;        // size of the fitted source
};

// The picture is scaled until its shorter side equals the target's size, 480 for T3 and 320 for
// TE, and the longer side is truncated: 1024 * 320 / 768 = 426.67 gives 426. Smaller pictures are
// enlarged the same way. A side that is already 480 skips the whole fit, even when the other side
// is not 480, as in the skipped rows.
constexpr FitCase kFitCases[] = {
    {"landscape_t3", 1024, 768, TargetDisplay::kT3, 640, 480, 480, 480},
    {"landscape_te", 1024, 768, TargetDisplay::kTE, 426, 320, 480, 480},
    {"portrait_t3", 768, 1024, TargetDisplay::kT3, 480, 640, 480, 480},
    {"portrait_te", 768, 1024, TargetDisplay::kTE, 320, 426, 480, 480},
    {"hd_t3", 1920, 1080, TargetDisplay::kT3, 853, 480, 480, 480},
    {"hd_te", 1920, 1080, TargetDisplay::kTE, 568, 320, 480, 480},
    {"small_t3", 300, 200, TargetDisplay::kT3, 720, 480, 480, 480},
    {"small_te", 300, 200, TargetDisplay::kTE, 480, 320, 480, 480},
    {"square_t3", 600, 600, TargetDisplay::kT3, 480, 480, 480, 480},
    {"square_te", 600, 600, TargetDisplay::kTE, 320, 320, 480, 480},
    {"te_size_te", 320, 320, TargetDisplay::kTE, 0, 0, 480, 480},
    {"te_size_t3", 320, 320, TargetDisplay::kT3, 480, 480, 480, 480},
    {"skipped_wide", 640, 480, TargetDisplay::kT3, 0, 0, 640, 480},
    {"skipped_tall", 480, 640, TargetDisplay::kTE, 0, 0, 480, 640},
    {"skipped_short", 480, 300, TargetDisplay::kTE, 0, 0, 480, 300},
    {"unknown_target_as_t3", 1024, 768, TargetDisplayFromNumber(7), 640, 480, 480, 480},
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

// The fitted source equals the picture resampled to the stated size, its left 480 columns
// and top 480 rows kept, white added at the right and bottom.
TEST_P(FitTest, FitsSourceInPlace) {
  const FitCase& c = GetParam();
  Image source = fixtures::MakePhotoLike(c.width, c.height, 5);
  Image expected = source;
  if (c.resampledWidth > 0) {
    ASSERT_TRUE(ImageResample(expected, c.resampledWidth, c.resampledHeight));
  }
  // One side of 480 is enough to skip both crop and border, so the condition needs both sides to
  // differ.
  const bool fitted = c.width != 480 && c.height != 480;
  if (fitted) {
    // A TE picture can be smaller than 480 after resampling, so the crop is capped at its own
    // size. For landscape_te 426 x 320 is kept, then 54 white columns and 160 white rows are
    // added.
    const int keptWidth = std::min(expected.width(), 480);
    const int keptHeight = std::min(expected.height(), 480);
    ASSERT_TRUE(ImageCrop(expected, 0, 0, keptWidth, keptHeight));
    ASSERT_TRUE(ImageExpand(expected, 0, 0, 480 - keptWidth, 480 - keptHeight, kWhite));
  }

  Image prepared;
  const std::atomic<bool> cancel{false};
  ASSERT_TRUE(PreparePicture(source, prepared, Defaults(c.target), cancel).ok());
  ASSERT_EQ(source.width(), c.resultWidth);
  ASSERT_EQ(source.height(), c.resultHeight);
  EXPECT_TRUE(fixtures::SamePicture(source, expected));
  ASSERT_EQ(prepared.width(), c.resultWidth);
  ASSERT_EQ(prepared.height(), c.resultHeight);
  EXPECT_EQ(prepared.bitsPerPixel(), 8);
}

INSTANTIATE_TEST_SUITE_P(Sources, FitTest, ::testing::ValuesIn(kFitCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The first call leaves the source 480 x 480, which the second call takes as already fitted.
// Without that check the TE target would shrink it to 320 x 320 and add a border.
TEST(Fit, RunsOncePerPicture) {
  Image source = fixtures::MakePhotoLike(1024, 768);
  Image prepared;
  const std::atomic<bool> cancel{false};
  ASSERT_TRUE(PreparePicture(source, prepared, Defaults(TargetDisplay::kT3), cancel).ok());
  const Image fitted = source;
  // A later preparation with the other target keeps the first fit.
  ASSERT_TRUE(PreparePicture(source, prepared, Defaults(TargetDisplay::kTE), cancel).ok());
  EXPECT_TRUE(fixtures::SamePicture(source, fitted));
}

TEST(Fit, TooThinToCoverKeepsSizeThenCropsAndBorders) {
  // Covering 480 x 48,000,000 cannot be stored, and 480 x 2,400,000,000 not even counted
  // in an int: the picture stays 1 wide, its top 480 rows are kept and white fills the rest.
  for (const int height : {100000, 5000000}) {
    SCOPED_TRACE(height);
    Image source = fixtures::Plain(1, height, Rgb{10, 20, 30});
    Image prepared;
    const std::atomic<bool> cancel{false};
    ASSERT_TRUE(PreparePicture(source, prepared, Defaults(TargetDisplay::kT3), cancel).ok());
    ASSERT_EQ(source.width(), 480);
    ASSERT_EQ(source.height(), 480);
    // Row 0 is the bottom row, so y = 479 is the top. Column 0 holds the picture and column 1 is
    // the first white one.
    EXPECT_EQ(source.GetPixelColour(0, 479), (Rgb{10, 20, 30}));
    EXPECT_EQ(source.GetPixelColour(1, 479), kWhite);
  }
}

// --- Adjustments and reduction ---

TEST(Prepare, EqualsCopyGammaBrightnessContrastReduce) {
  // All three positions lie away from the neutral 21, so leaving out a step or changing the order
  // can show in the result.
  const AdjustmentSettings settings{GammaFromPosition(30), BrightnessFromPosition(17),
                                    ContrastFromPosition(26), false, TargetDisplay::kT3};
  Image source = fixtures::MakePhotoLike(480, 480, 8);
  Image expected = source;
  ASSERT_TRUE(ImageGamma(expected, settings.gamma));
  ASSERT_TRUE(ImageBrightnessContrast(expected, settings.brightness, settings.contrast));
  ASSERT_TRUE(ImageReduceToPalette(expected, PalmSystemPalette()));
  const Image sourceBefore = source;
  Image prepared;
  const std::atomic<bool> cancel{false};
  ASSERT_TRUE(PreparePicture(source, prepared, settings, cancel).ok());
  EXPECT_TRUE(fixtures::SamePicture(prepared, expected));
  EXPECT_TRUE(fixtures::SamePicture(source, sourceBefore));  // a 480-wide source is not touched
}

// The mask is on, so the comparison covers the fit and the mask shape together.
TEST(Prepare, BothGivesExactlyTheT3Result) {
  Image sourceT3 = fixtures::MakePhotoLike(1024, 768, 3);
  Image sourceBoth = sourceT3;
  Image preparedT3;
  Image preparedBoth;
  const std::atomic<bool> cancel{false};
  ASSERT_TRUE(
      PreparePicture(sourceT3, preparedT3, Defaults(TargetDisplay::kT3, true), cancel).ok());
  ASSERT_TRUE(
      PreparePicture(sourceBoth, preparedBoth, Defaults(TargetDisplay::kBoth, true), cancel).ok());
  EXPECT_TRUE(fixtures::SamePicture(preparedT3, preparedBoth));
}

// ImageReduceToPalette refuses 1 and 4 bit pictures, yet preparation must still succeed for them
// and keep their depth. The width of 480 also keeps the fit from running.
TEST(Prepare, PaletteSourcesKeepTheirDepthAndPalette) {
  for (int bpp : {1, 4, 8}) {
    Image source;
    ASSERT_TRUE(source.Create(480, 300, bpp));
    source.SetPaletteEntry(0, Rgb{0, 0, 0});
    source.SetPaletteEntry(1, Rgb{200, 200, 200});
    for (int x = 0; x < 480; x += 2) source.SetPixelIndex(x, 7, 1);
    Image prepared;
    const std::atomic<bool> cancel{false};
    ASSERT_TRUE(PreparePicture(source, prepared, Defaults(TargetDisplay::kTE, true), cancel).ok());
    ASSERT_EQ(prepared.bitsPerPixel(), bpp);
    ASSERT_EQ(prepared.width(), 480);
    ASSERT_EQ(prepared.height(), 300);
    // Gamma and contrast act on the palette; the pixels stay.
    const int lightest = prepared.palette()[1].red;
    EXPECT_EQ(lightest, 199);  // 200 through gamma 1.0043902 stays, contrast 0 lowers by one
    // The mask uses the entry nearest white: entry 1, the lightest.
    EXPECT_EQ(prepared.GetPixelIndex(100, 0), 1);
    EXPECT_EQ(prepared.GetPixelIndex(400, 299), 1);
    // Row 200 from the bottom is row 99 from the top, and column 101 is below 320, so this pixel
    // lies outside the mask and keeps its index.
    EXPECT_EQ(prepared.GetPixelIndex(101, 200), 0);
  }
}

// A failed call must leave the caller's earlier prepared picture in place.
TEST(Prepare, EmptySourceChangesNothing) {
  Image source;
  Image prepared = fixtures::Plain(2, 2, kWhite);
  const std::atomic<bool> cancel{false};
  const Status s = PreparePicture(source, prepared, Defaults(TargetDisplay::kT3, true), cancel);
  EXPECT_EQ(s.kind(), StatusKind::kInvalidArgument);
  EXPECT_FALSE(source.IsValid());
  EXPECT_EQ(prepared.width(), 2);
}

// --- Mask ---

// Whether row `fromTop`, column x of a 480x480 picture is masked.
using MaskRule = bool (*)(int x, int fromTop);

struct MaskCase {
  const char* name;
  TargetDisplay target;
  int width, height;
  MaskRule masked;
};

// Leaves the top left 320 x 320 visible.
bool MaskTE(int x, int t) { return t >= 320 || x >= 320; }
// Leaves the top left 448 x 448 visible except for its lower right corner, from column 320 and row
// 320 on.
bool MaskT3(int x, int t) { return t >= 448 || x >= 448 || (x >= 320 && t >= 320); }

// For a picture 300 rows high the limits from the top move up by 480 - 300 = 180: 320 becomes 140
// and 448 becomes 268. Column limits do not move.
const MaskCase kMaskCases[] = {
    {"te", TargetDisplay::kTE, 480, 480, MaskTE},
    {"t3", TargetDisplay::kT3, 480, 480, MaskT3},
    {"both", TargetDisplay::kBoth, 480, 480, MaskT3},
    // Not fitted: rows count from the bottom edge, only the left 480 columns are reached.
    {"te_wide_640", TargetDisplay::kTE, 640, 480,
     [](int x, int t) { return x < 480 && (t >= 320 || x >= 320); }},
    {"te_short_300", TargetDisplay::kTE, 480, 300,
     [](int x, int t) { return t >= 140 || x >= 320; }},
    {"t3_short_300", TargetDisplay::kT3, 480, 300,
     [](int x, int t) { return t >= 268 || x >= 448 || (x >= 320 && t >= 140); }},
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, PaintsTheCoveredAreasWhite) {
  const MaskCase& c = GetParam();
  // A Palm palette grey, so nothing but the mask becomes white.
  Image source = fixtures::Plain(c.width, c.height, Rgb{0x33, 0x33, 0x33});
  Image prepared;
  const std::atomic<bool> cancel{false};
  ASSERT_TRUE(PreparePicture(source, prepared, Defaults(c.target, true), cancel).ok());
  ASSERT_EQ(prepared.width(), c.width);
  ASSERT_EQ(prepared.height(), c.height);
  for (int t = 0; t < c.height; ++t) {
    for (int x = 0; x < c.width; ++x) {
      // Turns a row counted from the top into the image's own count from the bottom.
      const int index = prepared.GetPixelIndex(x, c.height - 1 - t);
      // Index 0 is white in the Palm palette. Comparing for equality catches unmasked pixels that
      // turned white as well as masked ones that did not.
      ASSERT_EQ(index == 0, c.masked(x, t)) << x << "," << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, MaskTest, ::testing::ValuesIn(kMaskCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Counterpart to the mask cases: with the same grey and the mask off, no pixel may get the white
// index.
TEST(Mask, OffAddsNoWhite) {
  Image source = fixtures::Plain(480, 480, Rgb{0x33, 0x33, 0x33});
  Image prepared;
  const std::atomic<bool> cancel{false};
  ASSERT_TRUE(PreparePicture(source, prepared, Defaults(TargetDisplay::kT3, false), cancel).ok());
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 480; ++x) ASSERT_NE(prepared.GetPixelIndex(x, y), 0);
  }
}

// --- Cancellation ---

TEST(Cancel, SetBeforeStartStopsAfterTheResample) {
  Image source = fixtures::MakePhotoLike(1024, 768);
  Image prepared = fixtures::Plain(2, 2, kWhite);
  const std::atomic<bool> cancel{true};
  EXPECT_EQ(PreparePicture(source, prepared, Defaults(TargetDisplay::kT3), cancel).kind(),
            StatusKind::kCancelled);
  // Resampled, not yet cropped; the prepared picture untouched.
  EXPECT_EQ(source.width(), 640);
  // A height of 480 makes a later call take this picture as fitted and leave it 640 wide, as in
  // the skipped_wide row.
  EXPECT_EQ(source.height(), 480);
  EXPECT_EQ(prepared.width(), 2);
}

// With no fit to do, cancellation must take effect before the prepared picture is replaced.
TEST(Cancel, FittedSourceStopsBeforeTheCopy) {
  Image source = fixtures::MakePhotoLike(480, 480);
  const Image before = source;
  Image prepared = fixtures::Plain(2, 2, kWhite);
  const std::atomic<bool> cancel{true};
  EXPECT_EQ(PreparePicture(source, prepared, Defaults(TargetDisplay::kT3, true), cancel).kind(),
            StatusKind::kCancelled);
  EXPECT_TRUE(fixtures::SamePicture(source, before));
  EXPECT_EQ(prepared.width(), 2);
  // A finished preparation of this source would have left 8 bits per pixel, so 24 shows the old
  // picture is still there.
  EXPECT_EQ(prepared.bitsPerPixel(), 24);
}

}  // namespace
}  // namespace pictavo
