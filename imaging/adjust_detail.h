// The tables behind ImageGamma and ImageBrightnessContrast, for callers that apply both
// in one pass (the result is the same as applying them one after the other).
#pragma once

#include <array>
#include <cstdint>

#include "imaging/image.h"

namespace pictavo::detail {

using Table = std::array<uint8_t, 256>;

Table GammaTable(float gamma);
Table BrightnessContrastTable(int32_t brightness, int32_t contrast);
// Every channel byte of a 24-bit picture, or every palette entry's red, green and blue.
void ApplyTable(Image& image, const Table& table);

}  // namespace pictavo::detail
