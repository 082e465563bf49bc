// Loading a whole picture, its format found by content.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"
#include "imaging/image.h"

namespace pictavo {

// Loads a BMP, JPEG, GIF or PNG picture, found by content (tried in that order). On
// failure the image keeps what it held.
Status ImageLoad(Image& image, const std::string& path);
Status ImageLoadFromMemory(Image& image, std::span<const uint8_t> bytes);
// The same, refusing pictures of more than `maxPixels` pixels before allocating them (the
// fuzz target uses this so that a tiny file cannot ask for gigabytes).
Status ImageLoadFromMemory(Image& image, std::span<const uint8_t> bytes, uint64_t maxPixels);

}  // namespace pictavo
