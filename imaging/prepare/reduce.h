// Reducing a 24-bit picture to a 256-colour palette with error diffusion.
#pragma once

#include <array>

#include "base/status.h"
#include "imaging/image.h"

namespace pictavo {

// A 24-bit picture of 65,536 pixels or more is reduced on two threads, a side thread taking
// every second band of rows (see run_beside.h); the result is the same to the bit.
Status ImageReduceToPalette(Image& image, const std::array<Rgb, 256>& palette);

}  // namespace pictavo
