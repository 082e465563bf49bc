// The part of a picture larger than the square that the user keeps, remembered in the
// picture's own terms: another target (another covering size) shows the same part of the
// picture, clamped only where that fit cannot show it, and the user's choice survives it.
#pragma once

#include "imaging/prepare/fit.h"

namespace pictavo {

// A fit that covers `cover` and shows `fitSize` columns and rows leaves a part to choose
// when the covering size is longer than that on either side.
bool HasPartToChoose(PictureSize cover, int fitSize);

// How far a picture fitted with the kept part at `fitted` is drawn moved to show the kept
// part at `now` (the picture moves against the kept part), until the new fit is ready.
// Offsets only: an anchored axis counts as 0.
struct PictureShift {
  int dx = 0;
  int dy = 0;
  friend bool operator==(const PictureShift&, const PictureShift&) = default;
};
PictureShift ShiftBetween(const FitPlacement& fitted, const FitPlacement& now);

class KeptPart {
 public:
  // Nobody chose: the left and top part, which the fit keeps by default.
  KeptPart() = default;

  // The kept part as a fit that covers `cover` and shows `fitSize` columns and rows keeps
  // it: offsets into the covering size, clamped to what that fit can show.
  FitPlacement PlacementFor(PictureSize cover, int fitSize) const;

  // The user moved the kept part by dx, dy pixels of that covering size (the picture moves
  // that way on screen), starting from where it is; clamped to what the fit can show.
  void Move(PictureSize cover, int fitSize, int dx, int dy);

  friend bool operator==(const KeptPart&, const KeptPart&) = default;

 private:
  // `offset` pixels of a covering side of `side` pixels: a share of the picture's side.
  // A side of 0 is nobody's choice.
  struct Axis {
    int offset = 0;
    int side = 0;
    friend bool operator==(const Axis&, const Axis&) = default;
  };
  static int OffsetFor(const Axis& axis, int side, int fitSize);

  Axis x_;
  Axis y_;
};

}  // namespace pictavo
