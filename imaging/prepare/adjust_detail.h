// The tables behind ImageGamma and ImageBrightnessContrast, for callers that apply both
// in one pass (the result is the same as applying them one after the other).
#pragma once

#include <array>
#include <cstdint>

#include "base/status.h"
#include "imaging/image.h"

namespace pictavo::detail {

using Table = std::array<uint8_t, 256>;

Table GammaTable(float gamma);
Table BrightnessContrastTable(int32_t brightness, int32_t contrast);
// Every channel byte of a 24-bit picture, or every palette entry's red, green and blue.
void ApplyTable(Image& image, const Table& table);

// The 8-bit picture that ApplyTable and then ImageReduceToPalette make of a copy of the
// 24-bit `source`, made a few rows at a time: the source stays as it is and no copy of it
// is needed. `result` changes only on success. Uses a side thread as ImageReduceToPalette
// does.
Status ReduceThroughTable(const Image& source, const Table& table,
                          const std::array<Rgb, 256>& palette, Image& result);

}  // namespace pictavo::detail
