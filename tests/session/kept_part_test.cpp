// The kept part across targets: chosen under one fit, the same part of the picture under
// the others (clamped where a fit cannot show it), and the choice itself back on return.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/prepare/fit.h"
#include "session/kept_part.h"

namespace pictavo {
namespace {

struct Offsets {
  int x, y;
  friend bool operator==(const Offsets&, const Offsets&) = default;
};

Offsets At(const KeptPart& kept, int width, int height, int32_t target) {
  const int fitSize = FitSizeFor(TargetDisplayFromNumber(target));
  const FitPlacement p = kept.PlacementFor(CoveringSize(width, height, fitSize), fitSize);
  EXPECT_EQ(p.x.anchor, FitAnchor::kOffset);
  EXPECT_EQ(p.y.anchor, FitAnchor::kOffset);
  return {p.x.offset, p.y.offset};
}

struct RoundTrip {
  const char* name;
  int width, height;
  int32_t chosenUnder;  // the target the user moved the picture under
  int dx, dy;           // how far the picture moved on screen
  Offsets t3;           // the kept part under T3 and Both
  Offsets te;           // and under the TE
};

// Covering sizes: 1920x1080 853x480 / 568x320; 1080x1920 480x853 / 320x568; 300x200
// 720x480 / 480x320; 1024x768 640x480 / 426x320; 640x480 and 480x480 are never moved.
const RoundTrip kRoundTrips[] = {
    // Pulled to the right end under T3: the TE shows the same share, clamped to its end.
    {"16:9-right-end-under-t3", 1920, 1080, 0, -1000, 0, {373, 0}, {248, 0}},
    {"16:9-some-under-both", 1920, 1080, 2, -100, 0, {100, 0}, {67, 0}},
    {"16:9-some-under-te", 1920, 1080, 1, -100, 0, {150, 0}, {100, 0}},
    {"16:9-te-end", 1920, 1080, 1, -1000, 0, {372, 0}, {248, 0}},
    {"portrait-down-under-t3", 1080, 1920, 0, 0, -200, {0, 200}, {0, 133}},
    {"portrait-te-end", 1080, 1920, 1, 0, -500, {0, 372}, {0, 248}},
    // 3:2 under the TE: the band is 480 wide, and the TE's 320 columns can move along it;
    // under T3 the same share is further than the fit can show, so it is clamped.
    {"3:2-te-middle", 300, 200, 1, -80, 0, {120, 0}, {80, 0}},
    {"3:2-te-end", 300, 200, 1, -500, 0, {240, 0}, {160, 0}},
    {"4:3-te-end", 1024, 768, 1, -500, 0, {159, 0}, {106, 0}},
    {"4:3-t3-end", 1024, 768, 0, -500, 0, {160, 0}, {106, 0}},
    // A move along the side with no room changes nothing there.
    {"16:9-vertical-only", 1920, 1080, 0, 0, -50, {0, 0}, {0, 0}},
    {"nobody-moved", 1920, 1080, 0, 0, 0, {0, 0}, {0, 0}},
};

class KeptPartTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(KeptPartTest, EveryOrderOfTargetsGivesBackTheChoice) {
  const RoundTrip& c = GetParam();
  const int fitSize = FitSizeFor(TargetDisplayFromNumber(c.chosenUnder));
  KeptPart kept;
  // Moved in two steps, as a drag does.
  kept.Move(CoveringSize(c.width, c.height, fitSize), fitSize, c.dx / 2, c.dy / 2);
  kept.Move(CoveringSize(c.width, c.height, fitSize), fitSize, c.dx - c.dx / 2, c.dy - c.dy / 2);
  std::vector<int32_t> order = {0, 1, 2};
  do {
    for (int32_t target : order) {
      SCOPED_TRACE("target " + std::to_string(target));
      EXPECT_EQ(At(kept, c.width, c.height, target), target == 1 ? c.te : c.t3);
    }
    EXPECT_EQ(At(kept, c.width, c.height, c.chosenUnder), c.chosenUnder == 1 ? c.te : c.t3);
  } while (std::next_permutation(order.begin(), order.end()));
}

std::string CaseName(const ::testing::TestParamInfo<RoundTrip>& param) {
  std::string name = param.param.name;
  std::replace_if(
      name.begin(), name.end(),
      [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, KeptPartTest, ::testing::ValuesIn(kRoundTrips), CaseName);

// A move starts from where the part is now shown: past the end it stops there, and
// moving back by one pixel gives end - 1, not the remembered share minus one.
TEST(KeptPartMoveTest, StartsFromWhatIsShown) {
  KeptPart kept;
  const PictureSize teCover = CoveringSize(1920, 1080, kFitSizeTE);  // 568x320
  const PictureSize t3Cover = CoveringSize(1920, 1080, kFitSizeT3);  // 853x480
  kept.Move(t3Cover, kFitSizeT3, -5000, 0);
  EXPECT_EQ(kept.PlacementFor(t3Cover, kFitSizeT3).x.offset, 373);
  kept.Move(teCover, kFitSizeTE, 1, 0);
  EXPECT_EQ(kept.PlacementFor(teCover, kFitSizeTE).x.offset, 247);
  EXPECT_EQ(kept.PlacementFor(t3Cover, kFitSizeT3).x.offset, 371);
}

// A part can be chosen only where the covering size is longer than the fit shows; the
// picture drawn while the kept part moves shifts against the move, and an anchored axis
// (a fit nobody moved) counts from 0.
TEST(KeptPartMoveTest, ChoosableAndShift) {
  EXPECT_FALSE(HasPartToChoose({480, 480}, kFitSizeT3));
  EXPECT_TRUE(HasPartToChoose({480, 481}, kFitSizeT3));
  EXPECT_TRUE(HasPartToChoose({480, 480}, kFitSizeTE));  // the TE shows 320 of them
  EXPECT_FALSE(HasPartToChoose({320, 320}, kFitSizeTE));
  const FitPlacement fitted{{FitAnchor::kOffset, 10}, {FitAnchor::kEnd, 99}};
  const FitPlacement now{{FitAnchor::kOffset, 30}, {FitAnchor::kOffset, 5}};
  EXPECT_EQ(ShiftBetween(fitted, now), (PictureShift{-20, -5}));
  EXPECT_EQ(ShiftBetween(now, now), PictureShift{});
}

// With the TE, the fit keeps the 480 columns from the chosen offset, white past the
// covering size's edge, so the TE's 320 columns are the chosen ones.
TEST(KeptPartFitTest, TheTeShowsTheChosenColumns) {
  Image picture;
  ASSERT_TRUE(picture.Create(300, 200, 24));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      picture.SetPixelColour(x, y, Rgb{static_cast<uint8_t>(x < 150 ? 0 : 200), 0, 0});
    }
  }
  const std::atomic<bool> cancel{false};
  FitInfo info;
  FitPlacement placement;
  placement.x.offset = 160;  // the last: the band is 480 wide
  ASSERT_TRUE(FitPicture(picture, TargetDisplay::kTE, placement, cancel, &info));
  EXPECT_EQ(info.cover, (PictureSize{480, 320}));
  EXPECT_EQ(info.picture, (PictureSize{300, 200}));
  EXPECT_EQ(info.offsetX, 160);
  ASSERT_EQ(picture.width(), 480);
  ASSERT_EQ(picture.height(), 480);
  // Rows from the bottom: the top 320 are the band.
  EXPECT_EQ(picture.GetPixelColour(0, 479).red, 0);      // band column 160: left half
  EXPECT_EQ(picture.GetPixelColour(319, 479).red, 200);  // band column 479: right half
  EXPECT_EQ(picture.GetPixelColour(320, 479), (Rgb{255, 255, 255}));
  EXPECT_EQ(picture.GetPixelColour(0, 159), (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace pictavo
