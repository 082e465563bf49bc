// The Palm OS 8-bit system palette: index 0 white, 230-255 black. The pipeline reduces
// pictures to it and the bitmap compiler's 256-colour candidate table is the same table.
#pragma once

#include <array>

#include "imaging/image.h"

namespace pictavo {

constexpr int kPalmPaletteSize = 256;

const std::array<Rgb, kPalmPaletteSize>& PalmSystemPalette();

}  // namespace pictavo
