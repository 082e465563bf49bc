/*
 * Turns slider positions into display texts and picks a constant guide table, so the returned
 * spans stay valid for the whole run.
 */
#include "session/preview_controls.h"

#include <cstdio>

namespace pictavo {
namespace {

constexpr GuideArea kTeAreas[] = {
    {0, 0, 320, 320, "TE"},
};
// Neighbours overlap by two pixels: the first area ends at row 319, the second starts at row 318.
constexpr GuideArea kT3Areas[] = {
    {0, 0, 320, 320, "TE / T3 Portrait"},
    {0, 318, 320, 448, "T3 DIA Portrait"},
    {318, 0, 448, 320, "T3 Landscape"},
};

constexpr size_t kGammaTextLength = 4;

}  // namespace

SliderValueTexts SliderValueTextsFor(int gammaPosition, int brightnessPosition,
                                     int contrastPosition) {
  char gamma[64];
  std::snprintf(gamma, sizeof gamma, "%f", static_cast<double>(GammaFromPosition(gammaPosition)));
  SliderValueTexts texts;
  // Six decimals are printed before the cut, so 1.789 becomes "1.789000" and then "1.78", where
  // "%.2f" would round to 1.79.
  texts.gamma = std::string(gamma).substr(0, kGammaTextLength);
  texts.brightness = std::to_string(BrightnessFromPosition(brightnessPosition));
  texts.contrast = std::to_string(ContrastFromPosition(contrastPosition));
  return texts;
}

std::span<const GuideArea> GuideAreasFor(TargetDisplay targetDisplay) {
  if (targetDisplay == TargetDisplay::kTE) return kTeAreas;
  return kT3Areas;
}

}  // namespace pictavo
