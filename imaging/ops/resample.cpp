// Cubic B-spline resampling. Every rounding step is fixed: the scale factors are single
// precision, the sample positions double, the kernel and the sums single precision, and
// the taps are summed rows outer, columns inner. The palette reduction that follows
// magnifies any other order into thousands of different pixels.
#include "imaging/ops/resample.h"

#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "imaging/ops/resample_detail.h"
#include "imaging/run_beside.h"

namespace pictavo {
namespace {

using detail::Taps;

float CubePlus(float u) { return u > 0.0f ? u * u * u : 0.0f; }

// The cubic B-spline kernel, wholly in single precision.
float Kernel(float t) {
  const float sum = CubePlus(t + 2.0f) - 4.0f * CubePlus(t + 1.0f) + 6.0f * CubePlus(t) -
                    4.0f * CubePlus(t - 1.0f);
  return sum * 0.16666667f;
}

// Below this many result pixels a second thread costs more than it saves.
constexpr int64_t kParallelPixels = 1 << 16;

uint8_t ToChannel(float sum) {
  // The weights sum to 1, so the sums stay within 0..255 up to rounding; the bounds only
  // keep the conversion defined.
  if (!(sum > 0.0f)) return 0;
  if (sum >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int>(sum));
}

#ifdef __SSE2__
// Adds one tap: the pixel whose blue byte is byte `Shift` of `bytes`, times the weight in
// lane `Lane` of `weights`.
template <int Shift, int Lane>
inline __m128 AddTap(__m128 sum, __m128i bytes, __m128 weights) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i pixel = _mm_srli_si128(bytes, Shift);
  const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(pixel, zero), zero);
  const __m128 weight = _mm_shuffle_ps(weights, weights, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
  return _mm_add_ps(sum, _mm_mul_ps(_mm_cvtepi32_ps(lanes), weight));
}
#endif

// The 16 taps of `Count` neighbouring 24-bit pixels, each pixel's sums in the fixed order
// (rows outer, columns inner), each channel value times the tap's weight added to its
// single-precision sum. The three channels run side by side in vector lanes: the same
// single-precision products and sums as one channel at a time, so the result is the same
// to the bit. Each pixel's sum is one chain of 16 dependent additions; the pixels' chains
// are independent, so several at once keep the processor busy while each waits.
template <size_t Count>
void SumTruecolourTaps(const uint8_t* const sourceRows[4], const Taps& rows, const Taps* cols,
                       int lastColumn, uint8_t* out) {
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  __m128 sum[Count];  // blue, green, red, unused
  // A pixel away from the edges reads four neighbouring source pixels in each row: twelve
  // bytes, read at once (the sixteen read must lie inside the row).
  bool together[Count];
  for (size_t k = 0; k < Count; ++k) {
    sum[k] = _mm_setzero_ps();
    together[k] = cols[k].index[3] == cols[k].index[0] + 3 &&
                  3 * static_cast<int64_t>(cols[k].index[0]) + 16 <=
                      3 * (static_cast<int64_t>(lastColumn) + 1);
  }
  for (int m = 0; m < 4; ++m) {
    const uint8_t* row = sourceRows[m];
    for (size_t k = 0; k < Count; ++k) {
      if (together[k]) {
        const __m128i bytes = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(row + 3 * static_cast<size_t>(cols[k].index[0])));
        // The four products rows.weight[m] * cols.weight[n], as the single ones.
        const __m128 weights =
            _mm_mul_ps(_mm_set1_ps(rows.weight[m]), _mm_loadu_ps(cols[k].weight));
        sum[k] = AddTap<0, 0>(sum[k], bytes, weights);
        sum[k] = AddTap<3, 1>(sum[k], bytes, weights);
        sum[k] = AddTap<6, 2>(sum[k], bytes, weights);
        sum[k] = AddTap<9, 3>(sum[k], bytes, weights);
        continue;
      }
      for (int n = 0; n < 4; ++n) {
        const float weight = rows.weight[m] * cols[k].weight[n];
        const int column = cols[k].index[n];
        const uint8_t* p = row + 3 * static_cast<size_t>(column);
        // Four bytes at once where the pixel has a right neighbour in its row (the fourth
        // lands in the unused lane); the last column is read byte by byte, as it may end
        // the storage.
        int packed;
        if (column < lastColumn) {
          std::memcpy(&packed, p, sizeof packed);
        } else {
          packed = p[0] | (p[1] << 8) | (p[2] << 16);
        }
        const __m128i bytes = _mm_cvtsi32_si128(packed);
        const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
        sum[k] = _mm_add_ps(sum[k], _mm_mul_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(weight)));
      }
    }
  }
  for (size_t k = 0; k < Count; ++k) {
    float sums[4];
    _mm_storeu_ps(sums, sum[k]);
    uint8_t* o = out + 3 * k;
    o[0] = ToChannel(sums[0]);
    o[1] = ToChannel(sums[1]);
    o[2] = ToChannel(sums[2]);
  }
#else
  (void)lastColumn;
  for (size_t k = 0; k < Count; ++k) {
    float sums[3] = {0.0f, 0.0f, 0.0f};  // blue, green, red
    for (int m = 0; m < 4; ++m) {
      for (int n = 0; n < 4; ++n) {
        const float weight = rows.weight[m] * cols[k].weight[n];
        const uint8_t* p = sourceRows[m] + 3 * static_cast<size_t>(cols[k].index[n]);
        for (int c = 0; c < 3; ++c) sums[c] += static_cast<float>(p[c]) * weight;
      }
    }
    for (int c = 0; c < 3; ++c) out[3 * k + static_cast<size_t>(c)] = ToChannel(sums[c]);
  }
#endif
}

// Colour of pixel x of a palette-depth row, as Image::GetPixelColour gives it.
Rgb PaletteColour(const uint8_t* row, int x, int bpp, std::span<const PaletteEntry> palette) {
  int index = 0;
  switch (bpp) {
    case 1:
      index = (row[x >> 3] >> (7 - (x & 7))) & 1;
      break;
    case 4:
      index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
      break;
    default:
      index = row[x];
      break;
  }
  const PaletteEntry& e = palette[static_cast<size_t>(index)];
  return Rgb{e.red, e.green, e.blue};
}

}  // namespace

namespace detail {

// Rows weigh tap m by K(m - fy), columns tap n by K(fx - n).
Taps TapsAt(int position, float scale, int size, bool rowAxis) {
  const double s = static_cast<double>(position) * static_cast<double>(scale) - 0.5;
  const double floorS = std::floor(s);
  const int i = static_cast<int>(floorS);
  const auto f = static_cast<float>(s - floorS);
  Taps taps{};
  for (int k = 0; k < 4; ++k) {
    const int offset = k - 1;
    int index = i + offset;
    if (index < 0) index = 0;
    if (index > size - 1) index = size - 1;
    taps.index[k] = index;
    const float t = rowAxis ? static_cast<float>(offset) - f : f - static_cast<float>(offset);
    taps.weight[k] = Kernel(t);
  }
  return taps;
}

float ResampleScale(int size, int newSize) {
  return static_cast<float>(static_cast<double>(size) / newSize);
}

void ResampleRow(const uint8_t* const sourceRows[4], int sourceWidth, int bpp,
                 std::span<const PaletteEntry> palette, const Taps& rows, const Taps* columns,
                 int count, NearestIndexTable* nearest, Image& result, int resultY) {
  uint8_t* outRow = result.Row(resultY);
  if (bpp == 24) {
    constexpr size_t kTogether = 4;
    int x = 0;
    for (; x + static_cast<int>(kTogether) <= count; x += static_cast<int>(kTogether)) {
      SumTruecolourTaps<kTogether>(sourceRows, rows, columns + x, sourceWidth - 1,
                                   outRow + 3 * static_cast<size_t>(x));
    }
    for (; x < count; ++x) {
      SumTruecolourTaps<1>(sourceRows, rows, columns + x, sourceWidth - 1,
                           outRow + 3 * static_cast<size_t>(x));
    }
    return;
  }
  for (int x = 0; x < count; ++x) {
    const Taps& cols = columns[x];
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    for (int m = 0; m < 4; ++m) {
      for (int n = 0; n < 4; ++n) {
        const float weight = rows.weight[m] * cols.weight[n];
        const Rgb c = PaletteColour(sourceRows[m], cols.index[n], bpp, palette);
        red += static_cast<float>(c.red) * weight;
        green += static_cast<float>(c.green) * weight;
        blue += static_cast<float>(c.blue) * weight;
      }
    }
    result.SetPixelIndex(x, resultY,
                         nearest->Get(Rgb{ToChannel(red), ToChannel(green), ToChannel(blue)}));
  }
}

Status ResampleRegion(const Image& source, int newWidth, int newHeight, int regionX, int regionY,
                      int regionWidth, int regionHeight, Image& out) {
  if (!source.IsValid())
    return Status::Fail(StatusKind::kInvalidArgument, "no picture to resample");
  if (newWidth <= 0 || newHeight <= 0)
    return Status::Fail(StatusKind::kInvalidArgument, "new size must be at least 1x1");
  if (regionX < 0 || regionY < 0 || regionWidth < 1 || regionHeight < 1 ||
      regionX > newWidth - regionWidth || regionY > newHeight - regionHeight) {
    return Status::Fail(StatusKind::kInvalidArgument, "region outside the resampled picture");
  }
  const int width = source.width();
  const int height = source.height();
  const float xs = ResampleScale(width, newWidth);
  const float ys = ResampleScale(height, newHeight);

  Image result;
  if (Status s = result.Create(regionWidth, regionHeight, source.bitsPerPixel()); !s) return s;
  std::vector<Taps> columns;
  try {
    columns.resize(static_cast<size_t>(regionWidth));
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  {
    auto dst = result.MutablePalette();
    auto src = source.palette();
    for (size_t i = 0; i < src.size(); ++i) dst[i] = src[i];
  }
  for (int x = 0; x < regionWidth; ++x) {
    columns[static_cast<size_t>(x)] = TapsAt(regionX + x, xs, width, false);
  }

  const bool truecolour = source.bitsPerPixel() == 24;
  std::optional<NearestIndexTable> nearest;
  if (!truecolour) {
    try {
      nearest.emplace(result.palette());
    } catch (const std::bad_alloc&) {
      return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
    }
  }
  // Rows first..last - 1 of the result; rows are independent of each other.
  auto resampleRows = [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const Taps rows = TapsAt(regionY + y, ys, height, true);
      const uint8_t* sourceRows[4];
      for (int m = 0; m < 4; ++m) sourceRows[m] = source.Row(rows.index[m]);
      ResampleRow(sourceRows, width, source.bitsPerPixel(), source.palette(), rows, columns.data(),
                  regionWidth, nearest ? &*nearest : nullptr, result, y);
    }
  };
  // A large 24-bit result is shared with a side thread, each taking half the rows
  // (palette pictures stay on one thread, as they always have).
  if (truecolour && int64_t{regionWidth} * regionHeight >= kParallelPixels) {
    const int half = regionHeight / 2;
    RunBeside([&](bool) { resampleRows(half, regionHeight); },
              [&](bool) { resampleRows(0, half); });
  } else {
    resampleRows(0, regionHeight);
  }
  CopyAttributes(source, result, true);
  out = std::move(result);
  return Status::Ok();
}

}  // namespace detail

Status ImageResample(Image& image, int newWidth, int newHeight) {
  if (!image.IsValid()) return Status::Fail(StatusKind::kInvalidArgument, "no picture to resample");
  if (newWidth <= 0 || newHeight <= 0)
    return Status::Fail(StatusKind::kInvalidArgument, "new size must be at least 1x1");
  if (newWidth == image.width() && newHeight == image.height()) return Status::Ok();
  return detail::ResampleRegion(image, newWidth, newHeight, 0, 0, newWidth, newHeight, image);
}

}  // namespace pictavo
