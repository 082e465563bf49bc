// Cropping and adding borders. Both take their edges in picture terms (top is the upper
// edge as displayed) while rows are stored bottom row first, so row numbers flip here.
#include "imaging/ops/crop_expand.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace pictavo {
namespace {

void CopyPalette(const Image& from, Image& to) {
  auto dst = to.MutablePalette();
  auto src = from.palette();
  std::copy(src.begin(), src.end(), dst.begin());
}

// Copies `count` pixels of a row starting at column `fromX` to column `toX` of another row
// of the same depth.
void CopyPixels(const Image& from, int fromY, int fromX, Image& to, int toY, int toX, int count) {
  const int bpp = from.bitsPerPixel();
  if (bpp >= 8) {
    const size_t bytes = static_cast<size_t>(bpp / 8);
    std::memcpy(to.Row(toY) + bytes * static_cast<size_t>(toX),
                from.Row(fromY) + bytes * static_cast<size_t>(fromX),
                bytes * static_cast<size_t>(count));
    return;
  }
  for (int i = 0; i < count; ++i) {
    to.SetPixelIndex(toX + i, toY, from.GetPixelIndex(fromX + i, fromY));
  }
}

}  // namespace

Status ImageCrop(const Image& image, int left, int top, int right, int bottom, Image& destination) {
  if (!image.IsValid()) return Status::Fail(StatusKind::kInvalidArgument, "no picture to crop");
  const int width = image.width();
  const int height = image.height();
  left = std::clamp(left, 0, width);
  right = std::clamp(right, 0, width);
  top = std::clamp(top, 0, height);
  bottom = std::clamp(bottom, 0, height);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom)
    return Status::Fail(StatusKind::kInvalidArgument, "empty crop rectangle");

  Image result;
  if (Status s = result.Create(right - left, bottom - top, image.bitsPerPixel()); !s) return s;
  CopyPalette(image, result);
  // Row j from the top of the result is row top + j from the top of the picture; in
  // storage order that puts result row y on picture row height - bottom + y.
  for (int y = 0; y < result.height(); ++y) {
    CopyPixels(image, height - bottom + y, left, result, y, 0, result.width());
  }
  CopyAttributes(image, result, false);
  destination = std::move(result);
  return Status::Ok();
}

Status ImageCrop(Image& image, int left, int top, int right, int bottom, Image* destination) {
  return ImageCrop(image, left, top, right, bottom, destination ? *destination : image);
}

Status ImageExpand(Image& image, int left, int top, int right, int bottom, Rgb colour) {
  if (!image.IsValid()) return Status::Fail(StatusKind::kInvalidArgument, "no picture to expand");
  if (left < 0 || top < 0 || right < 0 || bottom < 0) {
    return Status::Fail(StatusKind::kInvalidArgument, "negative border");
  }
  const int64_t newWidth = int64_t{image.width()} + left + right;
  const int64_t newHeight = int64_t{image.height()} + top + bottom;
  if (newWidth > INT32_MAX || newHeight > INT32_MAX)
    return Status::Fail(StatusKind::kTooLarge, "picture too large");

  Image result;
  if (Status s = result.Create(static_cast<int>(newWidth), static_cast<int>(newHeight),
                               image.bitsPerPixel());
      !s) {
    return s;
  }
  CopyPalette(image, result);

  // Fill the whole new picture, then lay the old one over it.
  detail::FillWithColour(result, colour);
  // Bottom margin rows lie below the picture, so old row y becomes new row y + bottom.
  for (int y = 0; y < image.height(); ++y) {
    CopyPixels(image, y, 0, result, y + bottom, left, image.width());
  }
  CopyAttributes(image, result, false);
  image = std::move(result);
  return Status::Ok();
}

namespace detail {

void FillWithColour(Image& image, Rgb colour) {
  uint8_t* row0 = image.Row(0);
  if (image.bitsPerPixel() == 24) {
    for (int x = 0; x < image.width(); ++x) {
      row0[3 * x] = colour.blue;
      row0[3 * x + 1] = colour.green;
      row0[3 * x + 2] = colour.red;
    }
  } else {
    const int index = image.NearestIndex(colour);
    for (int x = 0; x < image.width(); ++x) image.SetPixelIndex(x, 0, index);
  }
  for (int y = 1; y < image.height(); ++y) std::memcpy(image.Row(y), row0, image.stride());
}

}  // namespace detail

}  // namespace pictavo
