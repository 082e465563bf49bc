/*
 * Turns slider positions, target displays and picture moves into what a front end shows around the
 * preview. No state is kept here: each call returns a new value, so the caller stores a placement
 * and passes it to the next move. Offsets count pixels of one fit's covering size, so a change of
 * target display has to convert them.
 */
#include "imaging/preview_controls.h"

#include <cstdio>

#include "imaging/kept_part.h"

namespace pictavo {
namespace {

constexpr GuideArea kTeAreas[] = {
    {0, 0, 320, 320, "TE"},
};
// Neighbouring areas overlap by two pixels: the second starts at row 318, while the first ends
// before 320.
constexpr GuideArea kT3Areas[] = {
    {0, 0, 320, 320, "TE / T3 Portrait"},
    {0, 318, 320, 448, "T3 DIA Portrait"},
    {318, 0, 448, 320, "T3 Landscape"},
};

constexpr size_t kGammaTextLength = 4;

}  // namespace

SliderValueTexts SliderValueTextsFor(int gammaPosition, int brightnessPosition,
                                     int contrastPosition) {
  // Even the largest float needs only 48 bytes with "%f", sign and terminator included.
  char gamma[64];
  std::snprintf(gamma, sizeof gamma, "%f", static_cast<double>(GammaFromPosition(gammaPosition)));
  SliderValueTexts texts;
  // "%f" writes six decimals, so 1.379 becomes "1.379000" and shows as "1.37"; a minus sign would
  // use up one of the four characters.
  texts.gamma = std::string(gamma).substr(0, kGammaTextLength);
  texts.brightness = std::to_string(BrightnessFromPosition(brightnessPosition));
  texts.contrast = std::to_string(ContrastFromPosition(contrastPosition));
  return texts;
}

std::span<const GuideArea> GuideAreasFor(TargetDisplay targetDisplay) {
  if (targetDisplay == TargetDisplay::kTE) return kTeAreas;
  // Every value other than kTE, kBoth included, gets all three areas.
  return kT3Areas;
}

FitPlacement MovedPlacement(const FitPlacement& placement, PictureSize cover, int fitSize, int dx,
                            int dy) {
  // Subtracted because a picture moved right uncovers what lies further left: offset 100 with dx 8
  // gives 92.
  const int x = ResolveFitOffset(placement.x, cover.width, fitSize) - dx;
  const int y = ResolveFitOffset(placement.y, cover.height, fitSize) - dy;
  return FitPlacement{
      FitAxis{FitAnchor::kOffset, ResolveFitOffset({FitAnchor::kOffset, x}, cover.width, fitSize)},
      FitAxis{FitAnchor::kOffset,
              ResolveFitOffset({FitAnchor::kOffset, y}, cover.height, fitSize)}};
}

FitPlacement PlacementForTarget(const FitPlacement& chosen, PictureSize picture,
                                TargetDisplay fromTarget, TargetDisplay toTarget) {
  // A picture the fit leaves alone (a side of 480) has no part to choose under any target.
  if (picture.width < 1 || picture.height < 1) return FitPlacement{};
  const int fromFit = FitSizeFor(fromTarget);
  const int toFit = FitSizeFor(toTarget);
  const PictureSize from = CoveringSize(picture.width, picture.height, fromFit);
  // The window's own record of a choice: moved there from the default part.
  KeptPart kept;
  // Offsets are negated into on-screen moves, the sign MovedPlacement uses for dx and dy.
  kept.Move(from, fromFit, -ResolveFitOffset(chosen.x, from.width, fromFit),
            -ResolveFitOffset(chosen.y, from.height, fromFit));
  return kept.PlacementFor(CoveringSize(picture.width, picture.height, toFit), toFit);
}

}  // namespace pictavo
