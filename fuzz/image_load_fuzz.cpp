// The picture loader over arbitrary bytes: a bad input must fail cleanly; a good one must
// give a picture whose every byte can be read. The decoders alone, so that it runs fast
// (the one-pass load-and-fit is compared with load then fit in the stream tests).
#include "decode_fuzz_common.h"
#include "imaging/decode/image_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo;
  Image image;
  const Status loaded =
      ImageLoadFromMemory(image, std::span<const uint8_t>(data, size), fuzz::kMaxPixels);
  if (fuzz::Examine(loaded)) fuzz::Touch(image);
  return 0;
}
