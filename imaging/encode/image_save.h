// Bringing pictures in and out: loading by content, deep copy, BMP and PNG saving.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/file_util.h"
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

// The image becomes an independent duplicate of the source (an empty source empties it).
// Should memory run out, the image is left empty.
void ImageCopy(Image& image, const Image& source);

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
