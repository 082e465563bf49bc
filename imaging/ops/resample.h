// Resampling a picture to a new size (cubic B-spline, see resample.cpp).
#pragma once

#include "base/status.h"
#include "imaging/image.h"

namespace pictavo {

// A 24-bit result of 65,536 pixels or more is made on two threads, a side thread taking
// half the rows (see run_beside.h).
Status ImageResample(Image& image, int newWidth, int newHeight);

}  // namespace pictavo
