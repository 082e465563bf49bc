// Gamma, brightness and contrast, applied to a picture's pixels or palette.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "imaging/image.h"

namespace pictavo {

Status ImageGamma(Image& image, float gamma);
Status ImageBrightnessContrast(Image& image, int32_t brightness, int32_t contrast);

}  // namespace pictavo
