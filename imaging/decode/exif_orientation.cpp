/*
 * Finds the orientation tag in an APP1 payload and maps upright coordinates back to stored ones.
 * ExifOrientation checks the header, picks the byte order and walks the first directory through
 * TiffReader's bounds-checked reads. A failed check yields upright, not an error, and
 * StoredPointOf treats unknown numbers the same way.
 */
#include "imaging/decode/exif_orientation.h"

#include <cstring>

namespace pictavo {
namespace {

constexpr uint8_t kExifMagic[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;

struct TiffReader {
  std::span<const uint8_t> tiff;
  bool bigEndian = false;

  bool U16(size_t at, uint16_t& v) const {
    // Comparing first keeps the subtraction from wrapping when an offset taken from the file lies
    // past the end.
    if (at > tiff.size() || tiff.size() - at < 2) return false;
    v = bigEndian ? static_cast<uint16_t>(tiff[at] << 8 | tiff[at + 1])
                  : static_cast<uint16_t>(tiff[at + 1] << 8 | tiff[at]);
    return true;
  }
  bool U32(size_t at, uint32_t& v) const {
    uint16_t a = 0;
    uint16_t b = 0;
    if (!U16(at, a) || !U16(at + 2, b)) return false;
    v = bigEndian ? (uint32_t{a} << 16 | b) : (uint32_t{b} << 16 | a);
    return true;
  }
};

}  // namespace

int ExifOrientation(std::span<const uint8_t> app1) {
  // The 8 bytes after the magic are the TIFF header, so tiff[0] and tiff[1] below exist.
  if (app1.size() < sizeof kExifMagic + 8 ||
      std::memcmp(app1.data(), kExifMagic, sizeof kExifMagic) != 0) {
    return kOrientationUpright;
  }
  TiffReader r{app1.subspan(sizeof kExifMagic)};
  if (r.tiff[0] == 'M' && r.tiff[1] == 'M') {
    r.bigEndian = true;
  } else if (!(r.tiff[0] == 'I' && r.tiff[1] == 'I')) {
    return kOrientationUpright;
  }
  uint16_t magic = 0;
  uint32_t directory = 0;
  uint16_t entries = 0;
  if (!r.U16(2, magic) || magic != 42 || !r.U32(4, directory) || !r.U16(directory, entries))
    return kOrientationUpright;
  // A directory that runs past the block is damaged, whatever its first entries say.
  if (r.tiff.size() - directory - 2 < size_t{entries} * 12) return kOrientationUpright;
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t at = size_t{directory} + 2 + size_t{i} * 12;
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint16_t value = 0;
    // A SHORT sits in the first two bytes of the 4-byte value field in either byte order, hence
    // U16 at +8.
    if (!r.U16(at, tag) || !r.U16(at + 2, type) || !r.U32(at + 4, count) || !r.U16(at + 8, value))
      return kOrientationUpright;
    if (tag != kOrientationTag) continue;
    if (type != kTypeShort || count != 1 || value < 1 || value > 8) return kOrientationUpright;
    return value;
  }
  return kOrientationUpright;
}

// For 5 to 8, x runs below height and y below width. Stored 4x3 with orientation 6, upright (0, 0)
// comes from stored (0, 2), the bottom left. Coordinates are not range-checked.
StoredPoint StoredPointOf(int orientation, int width, int height, int x, int y) {
  switch (orientation) {
    case 2:
      return {width - 1 - x, y};
    case 3:
      return {width - 1 - x, height - 1 - y};
    case 4:
      return {x, height - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {y, height - 1 - x};
    case 7:
      return {width - 1 - y, height - 1 - x};
    case 8:
      return {width - 1 - y, x};
    default:
      return {x, y};
  }
}

}  // namespace pictavo
