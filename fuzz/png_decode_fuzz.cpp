// The PNG decoder alone over arbitrary bytes, with the PNG dictionary (png.dict). Every
// chunk's CRC is made right before decoding, or nearly every mutation would stop at the
// first CRC check; image_load still sees the CRC failures. Decoded from memory and through
// a file read in pieces, which must agree.
#include <array>
#include <vector>

#include "decode_fuzz_common.h"

namespace {

uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Rewrites the CRC of every whole chunk after the 8-byte signature, up to the first chunk
// that runs past the end.
void FixCrcs(std::vector<uint8_t>& png) {
  size_t at = 8;
  while (png.size() - at >= 12) {
    const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 |
                            uint32_t{png[at + 2]} << 8 | png[at + 3];
    if (length > png.size() - at - 12) return;
    const size_t end = at + 8 + length;
    const uint32_t crc = Crc32(png.data() + at + 4, 4 + length);
    for (int i = 0; i < 4; ++i)
      png[end + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at = end + 4;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo;
  if (size < 8) return 0;
  std::vector<uint8_t> png(data, data + size);
  FixCrcs(png);
  return fuzz::DecodeBothWays(png.data(), png.size(), DecodePng, DecodePngFile);
}
