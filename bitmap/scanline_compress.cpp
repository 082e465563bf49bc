#include "bitmap/scanline_compress.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "bitmap/compiler.h"
#include "bitmap/palm_format.h"

namespace pictavo {
namespace {

// Byte j of p in bits 8j..8j+7, whatever the machine's byte order (one load where it is
// little-endian).
uint64_t EightBytes(const uint8_t* p) {
  uint64_t v = 0;
  for (int j = 7; j >= 0; --j) v = v << 8 | p[j];
  return v;
}

}  // namespace

void CompressScanline(PalmBitmap& bitmap, Compression compression, const ScanlinePrefix& expected) {
  if (compression != Compression::kIfSmaller && compression != Compression::kAlways) return;
  const int headerVersion = expected.headerVersion;
  const bool withColorTable = expected.withColorTable;
  const bool isDirect = expected.isDirect;
  const size_t sizeField = headerVersion > 2 ? 4 : 2;
  size_t prefix = 0;
  if (withColorTable) prefix += kPalmColorTableSize;
  if (headerVersion == 2 && isDirect) prefix += kPalmDirectInfoSize;

  const size_t rowBytes = static_cast<size_t>(bitmap.rowBytes);
  const size_t height = static_cast<size_t>(bitmap.height);
  const size_t dataSize = bitmap.data.size();
  if (dataSize != static_cast<size_t>(bitmap.dataSize)) return;
  if (dataSize < rowBytes * height || dataSize - rowBytes * height != prefix) return;
  // The step that would copy the prefix knows only these three layouts.
  if (withColorTable && isDirect) return;

  std::vector<uint8_t> work(sizeField + prefix + height * (rowBytes + (rowBytes + 7) / 8), 0);
  size_t o = sizeField + prefix;
  const uint8_t* rows = bitmap.data.data() + prefix;
  // Each group of up to 8 bytes: a flag byte (most significant bit first) marking the bytes
  // that differ from the row above (all of them in the first row), then those bytes.
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = rows + y * rowBytes;
    const uint8_t* above = y > 0 ? row - rowBytes : nullptr;
    size_t x0 = 0;
    if (above) {
      // Whole groups eight bytes at a time: a byte of the XOR folded to its lowest bit,
      // and the multiplication gathers those bits into the flag's order.
      for (; x0 + 8 <= rowBytes; x0 += 8) {
        uint64_t differs = EightBytes(row + x0) ^ EightBytes(above + x0);
        differs |= differs >> 4;
        differs |= differs >> 2;
        differs |= differs >> 1;
        differs &= 0x0101010101010101u;
        const auto flag = static_cast<uint8_t>((differs * 0x8040201008040201u) >> 56);
        work[o++] = flag;
        if (flag == 0xFF) {
          std::memcpy(work.data() + o, row + x0, 8);
          o += 8;
        } else {
          for (size_t j = 0; j < 8; ++j) {
            work[o] = row[x0 + j];
            o += static_cast<size_t>((flag >> (7 - j)) & 1);
          }
        }
      }
    }
    for (; x0 < rowBytes; x0 += 8) {
      const size_t n = std::min<size_t>(8, rowBytes - x0);
      uint8_t flag = 0;
      for (size_t j = 0; j < n; ++j) {
        if (!above || row[x0 + j] != above[x0 + j]) flag |= static_cast<uint8_t>(0x80 >> j);
      }
      work[o++] = flag;
      for (size_t j = 0; j < n; ++j) {
        work[o] = row[x0 + j];
        o += static_cast<size_t>((flag >> (7 - j)) & 1);  // kept only when marked
      }
    }
  }
  if (compression != Compression::kAlways && o >= dataSize) return;

  if (prefix > 0) std::memcpy(work.data(), bitmap.data.data(), prefix);
  if (sizeField == 4) {
    StoreBe32(work.data() + prefix, static_cast<uint32_t>(o));
  } else {  // the low 16 bits: a longer block overflows the version-2 field
    StoreBe16(work.data() + prefix, static_cast<uint32_t>(o));
  }
  work.resize(o);
  bitmap.data = std::move(work);
  bitmap.dataSize = static_cast<int32_t>(o);
  bitmap.compressed = 1;
}

}  // namespace pictavo
