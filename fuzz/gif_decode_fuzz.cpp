// The GIF decoder alone over arbitrary bytes, with the GIF dictionary (gif_decode.dict).
#include "decode_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo;
  return fuzz::DecodeAndTouch(
      data, size, [](std::span<const uint8_t> bytes, Image& out, const DecodeLimits& limits) {
        return DecodeToImage(DecodeGif, bytes, out, limits);
      });
}
