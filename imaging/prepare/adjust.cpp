// Gamma, brightness and contrast: each builds a 256-entry table and applies it to every
// channel byte of a 24-bit picture, or to the palette of a palette picture.
#include "imaging/prepare/adjust.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "imaging/prepare/adjust_detail.h"

namespace pictavo {
namespace {

// Truncates toward zero and clamps to a byte; out-of-range and undefined values (from a
// gamma of 0 or below) land on the nearest bound, NaN on 0.
uint8_t ClampToByte(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<uint8_t>(static_cast<int>(value));
}

}  // namespace

namespace detail {

void ApplyTable(Image& image, const Table& table) {
  if (image.bitsPerPixel() == 24) {
    const size_t bytes = 3 * static_cast<size_t>(image.width());
    for (int y = 0; y < image.height(); ++y) {
      uint8_t* row = image.Row(y);
      for (size_t i = 0; i < bytes; ++i) row[i] = table[row[i]];
    }
    return;
  }
  for (PaletteEntry& e : image.MutablePalette()) {
    e.red = table[e.red];
    e.green = table[e.green];
    e.blue = table[e.blue];
  }
}

Table GammaTable(float gamma) {
  // 255 x (i / 255)^(1 / gamma), in the exact form whose roundings the prepared pictures
  // depend on: at some gammas T[255] comes out as 254.
  const double d = 1.0 / static_cast<double>(gamma);
  const double k = 1.0 / (std::pow(255.0, d) * 0.00392156862745098);
  Table table;
  for (int i = 0; i < 256; ++i) {
    table[static_cast<size_t>(i)] =
        ClampToByte(std::trunc(std::pow(static_cast<double>(i), d) * k));
  }
  return table;
}

Table BrightnessContrastTable(int32_t brightness, int32_t contrast) {
  // The single-precision 0.01 makes f a hair below 1 at contrast 0, so 129..255 drop by one.
  const double f = (static_cast<double>(contrast) + 100.0) * static_cast<double>(0.01f);
  Table table;
  for (int k = 0; k < 256; ++k) {
    table[static_cast<size_t>(k)] = ClampToByte(
        std::trunc(static_cast<double>(k - 128) * f + static_cast<double>(brightness) + 128.0));
  }
  return table;
}

}  // namespace detail

Status ImageGamma(Image& image, float gamma) {
  if (!image.IsValid()) return Status::Fail(StatusKind::kInvalidArgument, "no picture to adjust");
  detail::ApplyTable(image, detail::GammaTable(gamma));
  return Status::Ok();
}

Status ImageBrightnessContrast(Image& image, int32_t brightness, int32_t contrast) {
  if (!image.IsValid()) return Status::Fail(StatusKind::kInvalidArgument, "no picture to adjust");
  detail::ApplyTable(image, detail::BrightnessContrastTable(brightness, contrast));
  return Status::Ok();
}

}  // namespace pictavo
