// The operations that change a picture. Coordinates: ImageResample, ImageReduceToPalette and
// ImageDrawLine count y from the bottom edge; ImageCrop and ImageExpand take edges in
// picture terms (top is the upper edge as displayed).
#pragma once

#include <array>
#include <cstdint>

#include "base/status.h"
#include "imaging/image.h"
#include "imaging/palm_palette.h"

namespace pictavo {

// A 24-bit result of 65,536 pixels or more is made on two threads, a side thread taking
// half the rows (see run_beside.h).
Status ImageResample(Image& image, int newWidth, int newHeight);
// Into destination (the source stays as it is)...
Status ImageCrop(const Image& image, int left, int top, int right, int bottom, Image& destination);
// ...or, without one, in place.
Status ImageCrop(Image& image, int left, int top, int right, int bottom,
                 Image* destination = nullptr);
Status ImageExpand(Image& image, int left, int top, int right, int bottom, Rgb colour);
Status ImageGamma(Image& image, float gamma);
Status ImageBrightnessContrast(Image& image, int32_t brightness, int32_t contrast);
// A 24-bit picture of 65,536 pixels or more is reduced on two threads, a side thread taking
// every second band of rows (see run_beside.h); the result is the same to the bit.
Status ImageReduceToPalette(Image& image, const std::array<Rgb, 256>& palette);
void ImageDrawLine(Image& image, int x0, int x1, int y0, int y1, Rgb colour);

namespace detail {

// Every pixel of `image` becomes `colour`, or the palette entry nearest to it, as
// ImageExpand paints its border.
void FillWithColour(Image& image, Rgb colour);

}  // namespace detail

}  // namespace pictavo
