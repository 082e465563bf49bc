// Reduction of a 24-bit picture to a 256-colour palette with error diffusion: bottom row
// first, left to right, 7/16 of the error to the right, 2/16, 4/16 and 1/16 to the row
// above (as displayed); shares truncate toward zero and each sum is clamped to a byte. The
// weights add up to 14/16: an eighth of each error is dropped.
#include <memory>
#include <new>
#include <algorithm>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "imaging/palette_lookup.h"
#include "imaging/palm_palette.h"
#include "imaging/transform.h"

namespace pictavo {
namespace {

uint8_t AddClamped(int channel, int share) {
  const int v = channel + share;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Spreads one share of an error (blue, green, red) into the pixel at p.
void Spread(uint8_t* p, const int error[3], int weight) {
  for (int c = 0; c < 3; ++c) p[c] = AddClamped(p[c], error[c] * weight / 16);
}

// The plain form: every share added to the 24-bit rows as it is made.
template <typename Nearest>
void DiffusePlain(Image& image, Image& result, const std::array<Rgb, 256>& palette,
                  const Nearest& nearest) {
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    uint8_t* above = y + 1 < height ? image.Row(y + 1) : nullptr;
    uint8_t* out = result.Row(y);
    for (int x = 0; x < width; ++x) {
      uint8_t* p = row + 3 * static_cast<size_t>(x);
      const int index = nearest(p[2], p[1], p[0]);
      out[x] = static_cast<uint8_t>(index);
      const Rgb& e = palette[static_cast<size_t>(index)];
      const int error[3] = {p[0] - e.blue, p[1] - e.green, p[2] - e.red};
      if (x + 1 < width) Spread(p + 3, error, 7);
      if (above != nullptr) {
        uint8_t* q = above + 3 * static_cast<size_t>(x);
        if (x > 0) Spread(q - 3, error, 2);
        Spread(q, error, 4);
        if (x + 1 < width) Spread(q + 3, error, 1);
      }
    }
  }
}

// Adds to each channel byte of the row above its three shares: 1/16 of the error from the
// left (fromLeft[i]), 4/16 from below (fromLeft[i + 3]) and 2/16 from the right
// (fromLeft[i + 6]), in that order, clamping after each.
void SpreadToRowAbove(uint8_t* above, const int16_t* fromLeft, size_t bytes) {
  size_t i = 0;
#ifdef __SSE2__
  // Eight channel bytes at a time in 16-bit lanes; the shares fit easily (|e| <= 255).
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi16(255);
  const __m128i fifteen = _mm_set1_epi16(15);
  // Division by 16 truncating toward zero: negative values are raised by 15 first.
  auto share = [&](__m128i product) {
    const __m128i negative = _mm_srai_epi16(product, 15);
    return _mm_srai_epi16(_mm_add_epi16(product, _mm_and_si128(negative, fifteen)), 4);
  };
  auto clampAdd = [&](__m128i v, __m128i add) {
    return _mm_max_epi16(_mm_min_epi16(_mm_add_epi16(v, add), top), zero);
  };
  for (; i + 8 <= bytes; i += 8) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromLeft + i));
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromLeft + i + 3));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromLeft + i + 6));
    __m128i v = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(above + i)), zero);
    v = clampAdd(v, share(left));
    v = clampAdd(v, share(_mm_slli_epi16(below, 2)));
    v = clampAdd(v, share(_mm_slli_epi16(right, 1)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(above + i), _mm_packus_epi16(v, zero));
  }
#endif
  for (; i < bytes; ++i) {
    int v = AddClamped(above[i], fromLeft[i] * 1 / 16);
    v = AddClamped(v, fromLeft[i + 3] * 4 / 16);
    above[i] = AddClamped(v, fromLeft[i + 6] * 2 / 16);
  }
}

// The same arithmetic arranged for speed. Only the share to the right feeds the next
// lookup, so the pixel being reduced is carried in registers and the row's errors are
// kept; then the row above gets its three shares per pixel in one pass, in the order the
// plain form adds them (1/16 from below-left, 4/16 from below, 2/16 from below-right),
// each sum clamped. `errors` holds 3 x (width + 2) entries, the first and last three zero
// for the missing neighbours at the edges.
void DiffuseFast(Image& image, Image& result, const PaletteLookup& lookup,
                 std::vector<int16_t>& errors) {
  const auto& palette = lookup.palette();
  const int width = image.width();
  const int height = image.height();
  const size_t bytes = 3 * static_cast<size_t>(width);
  int16_t* rowErrors = errors.data() + 3;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image.Row(y);
    uint8_t* out = result.Row(y);
    int blue = row[0];
    int green = row[1];
    int red = row[2];
    for (int x = 0;; ++x) {
      const int index = lookup.Nearest(red, green, blue);
      out[x] = static_cast<uint8_t>(index);
      const Rgb& e = palette[static_cast<size_t>(index)];
      const int eb = blue - e.blue;
      const int eg = green - e.green;
      const int er = red - e.red;
      int16_t* ex = rowErrors + 3 * static_cast<size_t>(x);
      ex[0] = static_cast<int16_t>(eb);
      ex[1] = static_cast<int16_t>(eg);
      ex[2] = static_cast<int16_t>(er);
      if (x + 1 == width) break;
      const uint8_t* next = row + 3 * static_cast<size_t>(x + 1);
      blue = AddClamped(next[0], eb * 7 / 16);
      green = AddClamped(next[1], eg * 7 / 16);
      red = AddClamped(next[2], er * 7 / 16);
    }
    if (y + 1 < height) SpreadToRowAbove(image.Row(y + 1), errors.data(), bytes);
  }
}

// The checks and the hand-over shared by the fast and the reference form. Storage for the
// 8-bit result is made before the picture is touched, so a failure leaves it as it was.
template <typename Diffuse>
Status Reduce(Image& image, const std::array<Rgb, 256>& palette, const Diffuse& diffuse) {
  if (!image.IsValid()) return Status::Fail("no picture to reduce");
  if (image.bitsPerPixel() < 8) return Status::Fail("pictures below 8 bits are not reduced");
  if (image.bitsPerPixel() == 8) return Status::Ok();
  Image result;
  if (Status s = result.Create(image.width(), image.height(), 8); !s) return s;
  for (int i = 0; i < 256; ++i) result.SetPaletteEntry(i, palette[static_cast<size_t>(i)]);
  diffuse(image, result);
  result.transparentIndex = image.transparentIndex;
  result.paletteOpacity = image.paletteOpacity;
  result.dpiX = image.dpiX;
  result.dpiY = image.dpiY;
  image = std::move(result);
  return Status::Ok();
}

}  // namespace

Status ImageReduceToPalette(Image& image, const std::array<Rgb, 256>& palette) {
  if (!image.IsValid() || image.bitsPerPixel() != 24) {
    return Reduce(image, palette, [](Image&, Image&) {});
  }
  const PaletteLookup* lookup = nullptr;
  std::unique_ptr<PaletteLookup> own;
  try {
    if (&palette == &PalmSystemPalette() || palette == PalmSystemPalette()) {
      lookup = &PaletteLookup::ForPalmPalette();
    } else {
      own = std::make_unique<PaletteLookup>(palette);
      lookup = own.get();
    }
  } catch (const std::bad_alloc&) {
    return Status::Fail("out of memory");
  }
  std::vector<int16_t> errors;
  try {
    errors.assign(3 * (static_cast<size_t>(image.width()) + 2), 0);
  } catch (const std::bad_alloc&) {
    return Status::Fail("out of memory");
  }
  return Reduce(image, palette, [lookup, &errors](Image& from, Image& to) {
    DiffuseFast(from, to, *lookup, errors);
  });
}

namespace detail {

Status ReduceToPaletteReference(Image& image, const std::array<Rgb, 256>& palette) {
  return Reduce(image, palette, [&palette](Image& from, Image& to) {
    DiffusePlain(from, to, palette, [&palette](uint8_t r, uint8_t g, uint8_t b) {
      return NearestIndexBruteForce(palette, Rgb{r, g, b});
    });
  });
}

}  // namespace detail

}  // namespace pictavo
