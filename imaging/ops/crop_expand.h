// Cropping and adding borders. Both take edges in picture terms (top is the upper edge as
// displayed).
#pragma once

#include "base/status.h"
#include "imaging/image.h"

namespace pictavo {

// Into destination (the source stays as it is)...
Status ImageCrop(const Image& image, int left, int top, int right, int bottom, Image& destination);
// ...or, without one, in place.
Status ImageCrop(Image& image, int left, int top, int right, int bottom,
                 Image* destination = nullptr);
Status ImageExpand(Image& image, int left, int top, int right, int bottom, Rgb colour);

namespace detail {

// Every pixel of `image` becomes `colour`, or the palette entry nearest to it, as
// ImageExpand paints its border.
void FillWithColour(Image& image, Rgb colour);

}  // namespace detail

}  // namespace pictavo
