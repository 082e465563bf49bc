// Reduction of a 24-bit picture to a 256-colour palette with error diffusion: bottom row
// first, left to right, 7/16 of the error to the right, 2/16, 4/16 and 1/16 to the row
// above (as displayed); shares truncate toward zero and each sum is clamped to a byte. The
// weights add up to 14/16: an eighth of each error is dropped.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "imaging/adjust_detail.h"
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
    __m128i v =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(above + i)), zero);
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

// One row being reduced: the pixel at hand is carried in registers with the share from its
// left neighbour already in, since that share is what the next lookup waits for. The
// row's errors are kept for the row above (errors[3 + 3x + c]; three zero entries at each
// end stand for the missing neighbours at the edges).
struct RowReducer {
  const PaletteLookup* lookup = nullptr;
  uint8_t* pixels = nullptr;  // read only here; the row below's shares are written into it
  uint8_t* out = nullptr;
  int16_t* errors = nullptr;
  int width = 0;
  int blue = 0;
  int green = 0;
  int red = 0;

  // Edges = false for pixels known to be neither the first nor the last of the row.
  template <bool Edges = true>
  void Step(int x) {
    const uint8_t* p = pixels + 3 * static_cast<size_t>(x);
    if (Edges && x == 0) {
      blue = p[0];
      green = p[1];
      red = p[2];
    }
    const int index = lookup->Nearest(red, green, blue);
    out[x] = static_cast<uint8_t>(index);
    const Rgb& e = lookup->palette()[static_cast<size_t>(index)];
    const int eb = blue - e.blue;
    const int eg = green - e.green;
    const int er = red - e.red;
    int16_t* ex = errors + 3 + 3 * static_cast<size_t>(x);
    ex[0] = static_cast<int16_t>(eb);
    ex[1] = static_cast<int16_t>(eg);
    ex[2] = static_cast<int16_t>(er);
    if (Edges && x + 1 == width) return;
    blue = AddClamped(p[3], eb * 7 / 16);
    green = AddClamped(p[4], eg * 7 / 16);
    red = AddClamped(p[5], er * 7 / 16);
  }
};

// The same arithmetic arranged for speed. A row alone is one long chain of dependent
// lookups, so a band of rows goes together, each row kRowLag pixels behind the one below:
// every kPassPixels pixels a row's errors are spread into the stretch of the row above
// that is complete, in the plain form's order (1/16 from below-left, 4/16 from below,
// 2/16 from below-right, each sum clamped), well before that row reads it; each row then
// adds 7/16 from its left as it goes. The rows' chains overlap. The band's top row spreads
// its errors into the next band's first row when the band is done.
constexpr int kBandRows = 4;
constexpr int kRowLag = 16;
constexpr int kPassPixels = 8;

// The 24-bit rows the diffusion reads and adds shares to: the picture's own rows.
struct PictureRows {
  Image* image;
  void Fill(int) {}
  uint8_t* Row(int y) { return image->Row(y); }
};

// Rows made from a picture that stays as it is, each channel byte through a table, as the
// diffusion reaches them. A band's rows are all it uses at once: the row above a band gets
// its shares only once the band is done, so it can take the place of the band's first row.
constexpr int kRingRows = kBandRows;
struct TableRows {
  const Image* source;
  const detail::Table* table;
  uint8_t* ring;
  size_t rowBytes;
  void Fill(int y) {
    const uint8_t* from = source->Row(y);
    uint8_t* to = Row(y);
    for (size_t i = 0; i < rowBytes; ++i) to[i] = (*table)[from[i]];
  }
  uint8_t* Row(int y) { return ring + static_cast<size_t>(y % kRingRows) * rowBytes; }
};

// Each row is filled once, just before the diffusion first reads it.
template <typename Rows>
void DiffuseFast(Rows rows24, int width, int height, Image& result, const PaletteLookup& lookup,
                 std::vector<int16_t>& errors) {
  const size_t rowErrors = 3 * (static_cast<size_t>(width) + 2);
  if (height > 0) rows24.Fill(0);
  for (int y0 = 0; y0 < height; y0 += kBandRows) {
    const int rows = std::min(kBandRows, height - y0);
    RowReducer band[kBandRows];
    int spread[kBandRows] = {};  // pixels of row j + 1 that have their shares from row j
    for (int j = 0; j < rows; ++j) {
      if (j > 0) rows24.Fill(y0 + j);
      band[j].lookup = &lookup;
      band[j].width = width;
      band[j].pixels = rows24.Row(y0 + j);
      band[j].out = result.Row(y0 + j);
      band[j].errors = errors.data() + static_cast<size_t>(j) * rowErrors;
    }
    auto pass = [&](int j, int x) {
      // Pixel p of the row above needs the errors of p - 1, p and p + 1: all there for
      // p < x, and for every p once the row is done.
      const int upTo = x == width - 1 ? width : x;
      const size_t from = 3 * static_cast<size_t>(spread[j]);
      SpreadToRowAbove(band[j + 1].pixels + from, band[j].errors + from,
                       3 * static_cast<size_t>(upTo) - from);
      spread[j] = upTo;
    };
    auto general = [&](int t) {
      for (int j = 0; j < rows; ++j) {
        const int x = t - kRowLag * j;
        if (x < 0 || x >= width) continue;
        band[j].Step(x);
        if (j + 1 < rows && (x == width - 1 || (x + 1) % kPassPixels == 0)) pass(j, x);
      }
    };
    // Where a full band has every row inside, away from both ends, the checks per row go:
    // the lag being a whole number of passes, all rows pass together.
    static_assert(kRowLag % kPassPixels == 0);
    const int inner = kRowLag * (kBandRows - 1) + 1;  // the last row's second pixel
    const int innerEnd = rows == kBandRows ? width - 1 : 0;
    int t = 0;
    for (; t < std::min(inner, innerEnd); ++t) general(t);
    for (; t < innerEnd; ++t) {
      for (int j = 0; j < kBandRows; ++j) band[j].Step<false>(t - kRowLag * j);
      if ((t + 1) % kPassPixels == 0) {
        for (int j = 0; j + 1 < kBandRows; ++j) pass(j, t - kRowLag * j);
      }
    }
    for (; t < width + kRowLag * (rows - 1); ++t) general(t);
    if (y0 + rows < height) {
      rows24.Fill(y0 + rows);
      SpreadToRowAbove(rows24.Row(y0 + rows), band[rows - 1].errors,
                       3 * static_cast<size_t>(width));
    }
  }
}

// The 8-bit picture that the reduction of `from` fills: its size, the palette and its
// attributes.
Status CreateReduced(const Image& from, const std::array<Rgb, 256>& palette, Image& result) {
  if (Status s = result.Create(from.width(), from.height(), 8); !s) return s;
  for (int i = 0; i < 256; ++i) result.SetPaletteEntry(i, palette[static_cast<size_t>(i)]);
  CopyAttributes(from, result, true);
  return Status::Ok();
}

// The checks and the hand-over shared by the fast and the reference form. Storage for the
// 8-bit result is made before the picture is touched, so a failure leaves it as it was.
template <typename Diffuse>
Status Reduce(Image& image, const std::array<Rgb, 256>& palette, const Diffuse& diffuse) {
  if (!image.IsValid()) return Status::Fail(StatusKind::kInvalidArgument, "no picture to reduce");
  if (image.bitsPerPixel() < 8)
    return Status::Fail(StatusKind::kInvalidArgument, "pictures below 8 bits are not reduced");
  if (image.bitsPerPixel() == 8) return Status::Ok();
  Image result;
  if (Status s = CreateReduced(image, palette, result); !s) return s;
  diffuse(image, result);
  image = std::move(result);
  return Status::Ok();
}

// The lookup for `palette`: the shared one for the Palm palette, else one made into `own`.
const PaletteLookup* LookupFor(const std::array<Rgb, 256>& palette,
                               std::unique_ptr<PaletteLookup>& own) {
  if (&palette == &PalmSystemPalette() || palette == PalmSystemPalette()) {
    return &PaletteLookup::ForPalmPalette();
  }
  own = std::make_unique<PaletteLookup>(palette);
  return own.get();
}

}  // namespace

Status ImageReduceToPalette(Image& image, const std::array<Rgb, 256>& palette) {
  if (!image.IsValid() || image.bitsPerPixel() != 24) {
    return Reduce(image, palette, [](Image&, Image&) {});
  }
  const PaletteLookup* lookup = nullptr;
  std::unique_ptr<PaletteLookup> own;
  std::vector<int16_t> errors;
  try {
    lookup = LookupFor(palette, own);
    errors.assign(kBandRows * 3 * (static_cast<size_t>(image.width()) + 2), 0);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  return Reduce(image, palette, [lookup, &errors](Image& from, Image& to) {
    DiffuseFast(PictureRows{&from}, from.width(), from.height(), to, *lookup, errors);
  });
}

namespace detail {

Status ReduceThroughTable(const Image& source, const Table& table,
                          const std::array<Rgb, 256>& palette, Image& result) {
  if (!source.IsValid() || source.bitsPerPixel() != 24) {
    return Status::Fail(StatusKind::kInvalidArgument, "no 24-bit picture to reduce");
  }
  const size_t rowBytes = 3 * static_cast<size_t>(source.width());
  const PaletteLookup* lookup = nullptr;
  std::unique_ptr<PaletteLookup> own;
  std::vector<int16_t> errors;
  std::unique_ptr<uint8_t[]> ring;
  Image reduced;
  try {
    lookup = LookupFor(palette, own);
    errors.assign(kBandRows * 3 * (static_cast<size_t>(source.width()) + 2), 0);
    ring = std::make_unique_for_overwrite<uint8_t[]>(kRingRows * rowBytes);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  if (Status s = CreateReduced(source, palette, reduced); !s) return s;
  DiffuseFast(TableRows{&source, &table, ring.get(), rowBytes}, source.width(), source.height(),
              reduced, *lookup, errors);
  result = std::move(reduced);
  return Status::Ok();
}

Status ReduceToPaletteReference(Image& image, const std::array<Rgb, 256>& palette) {
  return Reduce(image, palette, [&palette](Image& from, Image& to) {
    DiffusePlain(from, to, palette, [&palette](uint8_t r, uint8_t g, uint8_t b) {
      return NearestIndexBruteForce(palette, Rgb{r, g, b});
    });
  });
}

}  // namespace detail

}  // namespace pictavo
