// What a front end shows and does around the preview, so the window and the web page show
// the same: the sliders' value texts, the screen areas the guides outline, and moving the
// kept part of a picture larger than the square.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "imaging/fit.h"
#include "imaging/prepare.h"

namespace pictavo {

// The pause after the last slider move (or arrow key) before the picture is prepared again.
constexpr int kSliderPauseMs = 500;
// Pixels the kept part moves per arrow key, and with Shift.
constexpr int kArrowStep = 8;
constexpr int kArrowStepLarge = 48;
// The texts beside the three sliders for their positions. Gamma shows its first four
// characters, cut, not rounded; brightness and contrast their whole values.
struct SliderValueTexts {
  std::string gamma;
  std::string brightness;
  std::string contrast;
};
SliderValueTexts SliderValueTextsFor(int gammaPosition, int brightnessPosition,
                                     int contrastPosition);

// One screen area of the handheld over the 480x480 preview, in preview pixels (right and
// bottom exclusive), with its label.
struct GuideArea {
  int left, top, right, bottom;
  const char* label;
};
// The areas outlined for a target display value, in drawing order.
std::span<const GuideArea> GuideAreasFor(TargetDisplay targetDisplay);

// The kept part after the picture moved by (dx, dy) pixels on screen, within `cover` (the
// covering size of the current fit, which shows `fitSize` columns and rows); anchors become
// offsets.
FitPlacement MovedPlacement(const FitPlacement& placement, PictureSize cover, int fitSize, int dx,
                            int dy);

// The kept part chosen under one target display as the fit of another keeps it: the same
// part of the picture (`picture` is the loaded picture's size), clamped only where that fit
// cannot show it.
FitPlacement PlacementForTarget(const FitPlacement& chosen, PictureSize picture,
                                TargetDisplay fromTarget, TargetDisplay toTarget);

}  // namespace pictavo
