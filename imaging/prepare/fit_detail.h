// The fit's square as a parameter, for the fuzz target that compares the one-pass
// load-and-fit with load-then-fit: the same code paths on a small square run far faster
// than on the preview's. The program always fits to SquareFor(targetDisplay).
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "base/status.h"
#include "imaging/image.h"
#include "imaging/prepare/fit.h"

namespace pictavo::detail {

struct FitSquare {
  int fitSize = kFitSizeT3;  // the square the picture is resampled to cover
  int side = kPreviewSize;   // the columns and rows kept
};

// The preview's square for a target display: FitSizeFor(targetDisplay) covered, 480 kept.
FitSquare SquareFor(TargetDisplay targetDisplay);

// FitPicture and LoadFittedPictureFromMemory to `square`.
Status FitPictureTo(Image& picture, const FitSquare& square, const FitPlacement& placement,
                    const std::atomic<bool>& cancel, FitInfo* info = nullptr);
Status LoadFittedPictureFromMemoryTo(std::span<const uint8_t> bytes, const FitSquare& square,
                                     const FitPlacement& placement, Image& fitted,
                                     const std::atomic<bool>& cancel, FitInfo* info,
                                     uint64_t maxPixels, const FittedEarly& onFitted = nullptr);

}  // namespace pictavo::detail
