#include "session/kept_part.h"

#include <algorithm>
#include <cstdint>

namespace pictavo {
namespace {

int OffsetOf(const FitAxis& axis) { return axis.anchor == FitAnchor::kOffset ? axis.offset : 0; }

}  // namespace

bool HasPartToChoose(PictureSize cover, int fitSize) {
  return cover.width > fitSize || cover.height > fitSize;
}

PictureShift ShiftBetween(const FitPlacement& fitted, const FitPlacement& now) {
  return PictureShift{OffsetOf(fitted.x) - OffsetOf(now.x), OffsetOf(fitted.y) - OffsetOf(now.y)};
}

int KeptPart::OffsetFor(const Axis& axis, int side, int fitSize) {
  if (axis.side <= 0) return 0;
  // The same share of the new side, to the nearest pixel (halves up).
  const int64_t scaled = (2 * int64_t{axis.offset} * side + axis.side) / (2 * int64_t{axis.side});
  return static_cast<int>(std::clamp<int64_t>(scaled, 0, std::max(side - fitSize, 0)));
}

FitPlacement KeptPart::PlacementFor(PictureSize cover, int fitSize) const {
  return FitPlacement{{FitAnchor::kOffset, OffsetFor(x_, cover.width, fitSize)},
                      {FitAnchor::kOffset, OffsetFor(y_, cover.height, fitSize)}};
}

void KeptPart::Move(PictureSize cover, int fitSize, int dx, int dy) {
  const FitPlacement now = PlacementFor(cover, fitSize);
  // Only the axis that moved becomes the user's choice in this size's terms; the other
  // keeps its own share, so a clamp there is not remembered.
  if (dx != 0 && cover.width > 0) {
    x_ = Axis{ResolveFitOffset({FitAnchor::kOffset, now.x.offset - dx}, cover.width, fitSize),
              cover.width};
  }
  if (dy != 0 && cover.height > 0) {
    y_ = Axis{ResolveFitOffset({FitAnchor::kOffset, now.y.offset - dy}, cover.height, fitSize),
              cover.height};
  }
}

}  // namespace pictavo
