// What `pictavo-cli render --size N` does with a Palm file, over arbitrary bytes: the first
// byte picks the thumbnail's size (0 keeps the handheld's pixels) and whether the file is
// named as a database or as a bitmap; the rest is the file. A bad input returns 0; only an
// internal error or a memory or undefined-behaviour fault stops the run.
#include <cstddef>
#include <cstdint>
#include <span>

#include "decode_fuzz_common.h"
#include "prc/palm_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo;
  if (size < 1) return 0;
  const int thumbnail = data[0] & 0x7F;  // small sizes: up- and down-scaling alike
  const char* path = (data[0] & 0x80) ? "background.pdb" : "picture.bin";
  pictavo::Image picture;
  if (fuzz::Examine(RenderPalmThumbnail(std::span<const uint8_t>(data + 1, size - 1), path,
                                        thumbnail, picture))) {
    fuzz::Touch(picture);
  }
  return 0;
}
