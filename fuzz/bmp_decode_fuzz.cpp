// The BMP decoder alone over arbitrary bytes, with the BMP dictionary (bmp_decode.dict),
// from memory and through a file read in pieces, which must agree.
#include "decode_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo;
  return fuzz::DecodeBothWays(data, size, DecodeBmp, DecodeBmpFile);
}
