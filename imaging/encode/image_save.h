// Bringing pictures out: BMP and PNG, in memory or saved to a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/status.h"
#include "imaging/image.h"

namespace pictavo {

// The uncompressed Windows BMP of the image as held. The savers write under a temporary
// name in the same folder and rename it into place: a failed save (empty image, write
// error) leaves no partial file behind and an older file as it was.
Status EncodeBmp(const Image& image, std::vector<uint8_t>& out);
Status ImageSaveBmp(const Image& image, const std::string& path,
                    WriteMode mode = WriteMode::kDurable);

// A PNG of the image (palette images as palette PNGs, 24-bit as RGB).
Status EncodePng(const Image& image, std::vector<uint8_t>& out);
Status ImageSavePng(const Image& image, const std::string& path);

}  // namespace pictavo
