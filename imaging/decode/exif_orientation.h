// The orientation a JPEG's EXIF block declares: how the stored pixels are turned to be
// seen as the camera's owner saw them.
//
// Byte layout of the APP1 payload (after the marker's length)
//   0   6  "Exif\0\0"
//   6   2  byte order of the TIFF part: "II" little-endian, "MM" big-endian
//   8   2  42
//   10  4  offset of the first directory, from byte 6
//   directory: 2-byte entry count, then 12-byte entries: tag (2), type (2), count (4),
//   value or offset (4); the orientation is tag 0x0112, one SHORT (type 3) of 1..8.
#pragma once

#include <cstdint>
#include <span>

namespace pictavo {

// 1 keeps the stored pixels, 2 mirrors left to right, 3 turns half round, 4 mirrors top to
// bottom, 5 mirrors along the main diagonal, 6 turns a quarter clockwise, 7 mirrors along
// the other diagonal, 8 turns a quarter anticlockwise (EXIF's numbers).
constexpr int kOrientationUpright = 1;

// The orientation in an APP1 payload; 1 for anything else, damaged or absurd (a damaged
// block is no reason to refuse the picture).
int ExifOrientation(std::span<const uint8_t> app1);

// Whether the orientation swaps width and height.
inline bool OrientationTransposes(int orientation) { return orientation >= 5 && orientation <= 8; }

struct StoredPoint {
  int x = 0;
  int y = 0;
};

// The stored pixel shown at (x, y) of the upright picture (rows from the top), for a
// picture stored as width x height.
StoredPoint StoredPointOf(int orientation, int width, int height, int x, int y);

}  // namespace pictavo
