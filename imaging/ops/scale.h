// Scaling without smoothing: every pixel of the result copies the source pixel its centre
// falls in, so a handheld's pixels stay crisp squares in a thumbnail of any size.
#pragma once

#include "base/status.h"
#include "imaging/image.h"

namespace pictavo {

// The longest side a scaled picture may have: four times the largest thumbnail desktops ask
// for, and far below what a mistyped size would need in memory (3 bytes per pixel).
constexpr int kMaxScaledSide = 4096;

// `image` scaled so that its longer side is `longestSide` pixels (1 to kMaxScaledSide) and
// the other keeps the proportions, rounded to the nearest pixel and at least 1. Depth,
// palette and transparency stay those of `image`.
Status ImageScaleNearest(const Image& image, int longestSide, Image& out);

}  // namespace pictavo
