/*
 * Validates a requested picture size and, once every check has passed, gives the bitmap its
 * dimensions and a zero-filled data block.
 */
#include "bitmap/palm_bitmap.h"

#include <string>

namespace pictavo {

Status SizePalmBitmap(PalmBitmap& bitmap, int64_t width, int64_t height, int rowBits,
                      int64_t prefixBytes) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width <= 0 || height <= 0)
    return Status::Fail(StatusKind::kMalformed, "picture has no pixels (" + size + ")");
  if (width > kMaxHeaderField || height > kMaxHeaderField) {
    return Status::Fail(StatusKind::kTooLarge,
                        "picture of " + size + " does not fit a bitmap header (65535 at most)");
  }
  // Both factors are at most 65535 here, so the 64-bit product cannot overflow; 5000x5000 passes
  // the field check but exceeds the 16777216 pixels allowed.
  if (width * height > kMaxBitmapPixels) {
    return Status::Fail(StatusKind::kTooLarge,
                        "picture of " + size + " is larger than a bitmap can be");
  }
  // A width that fits its own field can still give too long a row: 20000 pixels of 32 bits need
  // 80000 bytes.
  const int64_t rowBytes = RowBytesFor(width, rowBits, 16);
  if (rowBytes > kMaxHeaderField) {
    return Status::Fail(StatusKind::kTooLarge, "a row of " + std::to_string(rowBytes) +
                                                   " bytes does not fit a bitmap header");
  }
  const int64_t dataSize = prefixBytes + rowBytes * height;  // at most 4096^2 x 4 + prefix
  bitmap.width = static_cast<int32_t>(width);
  bitmap.height = static_cast<int32_t>(height);
  bitmap.rowBytes = static_cast<int32_t>(rowBytes);
  bitmap.data.assign(static_cast<size_t>(dataSize), 0);
  bitmap.dataSize = static_cast<int32_t>(dataSize);
  return Status::Ok();
}

}  // namespace pictavo
