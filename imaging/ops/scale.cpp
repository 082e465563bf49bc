/*
 * Makes a resized copy of a picture by picking source pixels, never mixing them, so palette
 * indices carry over unchanged beside the copied palette. The longest side gets the requested
 * length and the other follows in proportion. A table of source positions is worked out once per
 * axis, then each result row is filled through both. The result is built apart and moved into
 * `out` last, so an early failure return leaves `out` as it was.
 */
#include "imaging/ops/scale.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace pictavo {
namespace {

// The source position of each result position: the one whose span holds the result
// pixel's centre, (2i + 1) / 2 x from / to.
std::vector<int> SourcePositions(int from, int to) {
  std::vector<int> positions(static_cast<size_t>(to));
  for (int i = 0; i < to; ++i) {
    // From 5 to 2 this gives 5 / 4 = 1 and 15 / 4 = 3. As 2i + 1 is below 2 x to, the position
    // stays below `from` and needs no clamping.
    const int64_t centre = (2 * int64_t{i} + 1) * from / (2 * int64_t{to});
    positions[static_cast<size_t>(i)] = static_cast<int>(centre);
  }
  return positions;
}

}  // namespace

Status ImageScaleNearest(const Image& image, int longestSide, Image& out) {
  if (!image.IsValid()) return Status::Fail(StatusKind::kInvalidArgument, "no picture to scale");
  if (longestSide < 1 || longestSide > kMaxScaledSide) {
    return Status::Fail(StatusKind::kInvalidArgument, "size " + std::to_string(longestSide) +
                                                          " is not between 1 and " +
                                                          std::to_string(kMaxScaledSide));
  }
  const int w = image.width();
  const int h = image.height();
  const int longest = std::max(w, h);
  const auto scaled = [&](int side) {
    // Adding half the divisor rounds to nearest: 300 x 200 at longest side 100 gives 20150 / 300 =
    // 67. A very thin side can round to 0, hence the minimum of 1.
    const int64_t n = (int64_t{side} * longestSide + longest / 2) / longest;
    return std::max(1, static_cast<int>(n));
  };
  const int newWidth = w == longest ? longestSide : scaled(w);
  const int newHeight = h == longest ? longestSide : scaled(h);

  Image result;
  if (Status s = result.Create(newWidth, newHeight, image.bitsPerPixel()); !s) return s;
  std::copy(image.palette().begin(), image.palette().end(), result.MutablePalette().begin());
  CopyAttributes(image, result, /*keepDpi=*/false);

  const std::vector<int> xs = SourcePositions(w, newWidth);
  const std::vector<int> ys = SourcePositions(h, newHeight);
  const int bpp = image.bitsPerPixel();
  for (int y = 0; y < newHeight; ++y) {
    const int sy = ys[static_cast<size_t>(y)];
    // Whole-byte pixels are copied directly; shallower depths pack several pixels into a byte and
    // need the index accessors.
    if (bpp >= 8) {
      const size_t bytes = static_cast<size_t>(bpp / 8);
      const uint8_t* src = image.Row(sy);
      uint8_t* dst = result.Row(y);
      for (int x = 0; x < newWidth; ++x) {
        std::memcpy(dst + static_cast<size_t>(x) * bytes,
                    src + static_cast<size_t>(xs[static_cast<size_t>(x)]) * bytes, bytes);
      }
    } else {
      for (int x = 0; x < newWidth; ++x) {
        result.SetPixelIndex(x, y, image.GetPixelIndex(xs[static_cast<size_t>(x)], sy));
      }
    }
  }
  out = std::move(result);
  return Status::Ok();
}

}  // namespace pictavo
