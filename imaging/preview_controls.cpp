#include "imaging/preview_controls.h"

#include <cstdio>

namespace pictavo {
namespace {

constexpr GuideArea kTeAreas[] = {
    {0, 0, 320, 320, "TE"},
};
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
  texts.gamma = std::string(gamma).substr(0, kGammaTextLength);
  texts.brightness = std::to_string(BrightnessFromPosition(brightnessPosition));
  texts.contrast = std::to_string(ContrastFromPosition(contrastPosition));
  return texts;
}

std::span<const GuideArea> GuideAreasFor(int32_t targetDisplay) {
  if (targetDisplay == kTargetTE) return kTeAreas;
  return kT3Areas;
}

FitPlacement MovedPlacement(const FitPlacement& placement, PictureSize cover, int dx, int dy) {
  const int x = ResolveFitOffset(placement.x, cover.width) - dx;
  const int y = ResolveFitOffset(placement.y, cover.height) - dy;
  return FitPlacement{
      FitAxis{FitAnchor::kOffset, ResolveFitOffset({FitAnchor::kOffset, x}, cover.width)},
      FitAxis{FitAnchor::kOffset, ResolveFitOffset({FitAnchor::kOffset, y}, cover.height)}};
}

FitPlacement PlacementForFitSize(const FitPlacement& placement, int fromFitSize, int toFitSize) {
  FitPlacement scaled = placement;
  if (fromFitSize == toFitSize || fromFitSize <= 0) return scaled;
  for (FitAxis* axis : {&scaled.x, &scaled.y}) {
    if (axis->anchor == FitAnchor::kOffset) axis->offset = axis->offset * toFitSize / fromFitSize;
  }
  return scaled;
}

}  // namespace pictavo
