// The JPEG decoder alone over arbitrary bytes, with the JPEG dictionary (jpeg_decode.dict).
#include "decode_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo;
  return fuzz::DecodeAndTouch(
      data, size, [](std::span<const uint8_t> bytes, Image& out, const DecodeLimits& limits) {
        return DecodeToImage(DecodeJpeg, bytes, out, limits);
      });
}
