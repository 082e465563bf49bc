/*
 * Decodes into a local ImageSink and moves the result into the caller's image only after success,
 * so a failed decode leaves that image untouched.
 */
#include "imaging/decode/image_load.h"

#include <limits>
#include <utility>

#include "imaging/decode/decoders.h"

namespace pictavo {

Status ImageLoad(Image& image, const std::string& path) {
  ImageSink sink;
  if (Status s = DecodePictureFile(path, sink); !s) return s;
  image = std::move(sink.image());
  return Status::Ok();
}

Status ImageLoadFromMemory(Image& image, std::span<const uint8_t> bytes) {
  // No 64-bit pixel count exceeds this maximum, so maxPixels refuses nothing here.
  return ImageLoadFromMemory(image, bytes, std::numeric_limits<uint64_t>::max());
}

Status ImageLoadFromMemory(Image& image, std::span<const uint8_t> bytes, uint64_t maxPixels) {
  DecodeLimits limits;
  limits.maxPixels = maxPixels;
  ImageSink sink;
  if (Status s = DecodePicture(bytes, sink, limits); !s) return s;
  image = std::move(sink.image());
  return Status::Ok();
}

}  // namespace pictavo
