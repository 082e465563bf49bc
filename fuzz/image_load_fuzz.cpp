// Feeds arbitrary bytes to the picture loader. A bad input must fail cleanly; a good one
// must give a picture whose every byte can be read (sanitizers see uninitialised or
// out-of-bounds reads).
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/image_io.h"

namespace {
// Enough for any real test picture; keeps a tiny file from asking for gigabytes.
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pictavo::Image image;
  if (!pictavo::ImageLoadFromMemory(image, std::span<const uint8_t>(data, size), kMaxPixels))
    return 0;
  unsigned sum = 0;
  for (uint8_t b : image.Pixels()) sum += b;
  for (const pictavo::PaletteEntry& e : image.palette())
    sum += e.red + e.green + e.blue + e.reserved;
  volatile unsigned sink = sum;
  (void)sink;
  return 0;
}
