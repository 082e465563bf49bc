// What a front end shows around the preview, so the window and the web page show the same:
// the sliders' value texts and the screen areas the guides outline.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "imaging/prepare/fit.h"
#include "imaging/prepare/prepare.h"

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

}  // namespace pictavo
