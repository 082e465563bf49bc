// Reduction of a 24-bit picture to a 256-colour palette with error diffusion: bottom row
// first, left to right, 7/16 of the error to the right, 2/16, 4/16 and 1/16 to the row
// above (as displayed); shares truncate toward zero and each sum is clamped to a byte. The
// weights add up to 14/16: an eighth of each error is dropped.
#include <memory>
#include <new>

#include "imaging/palette_lookup.h"
#include "imaging/palm_palette.h"
#include "imaging/transform.h"

namespace pictavo {
namespace {

uint8_t AddClamped(uint8_t channel, int share) {
  const int v = channel + share;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Spreads the error of one pixel into a neighbour, channel by channel (blue, green, red).
void Spread(uint8_t* p, const int error[3], int weight) {
  for (int c = 0; c < 3; ++c) p[c] = AddClamped(p[c], error[c] * weight / 16);
}

// Reduces `image` (24-bit, valid) into `result`, whose storage is already made, with
// `nearest(red, green, blue)` giving the palette index. The diffusion works in the 24-bit
// rows themselves.
template <typename Nearest>
void Diffuse(Image& image, Image& result, const std::array<Rgb, 256>& palette,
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
      if (error[0] == 0 && error[1] == 0 && error[2] == 0) continue;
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

// The checks and the hand-over shared by the fast and the reference form. Storage for the
// 8-bit result is made before the picture is touched, so a failure leaves it as it was.
template <typename Nearest>
Status Reduce(Image& image, const std::array<Rgb, 256>& palette, const Nearest& nearest) {
  if (!image.IsValid()) return Status::Fail("no picture to reduce");
  if (image.bitsPerPixel() < 8) return Status::Fail("pictures below 8 bits are not reduced");
  if (image.bitsPerPixel() == 8) return Status::Ok();
  Image result;
  if (Status s = result.Create(image.width(), image.height(), 8); !s) return s;
  for (int i = 0; i < 256; ++i) result.SetPaletteEntry(i, palette[static_cast<size_t>(i)]);
  Diffuse(image, result, palette, nearest);
  result.transparentIndex = image.transparentIndex;
  result.paletteOpacity = image.paletteOpacity;
  result.dpiX = image.dpiX;
  result.dpiY = image.dpiY;
  image = std::move(result);
  return Status::Ok();
}

}  // namespace

Status ImageReduceToPalette(Image& image, const std::array<Rgb, 256>& palette) {
  if (&palette == &PalmSystemPalette() || palette == PalmSystemPalette()) {
    const PaletteLookup* palm = nullptr;
    try {
      palm = &PaletteLookup::ForPalmPalette();
    } catch (const std::bad_alloc&) {
      return Status::Fail("out of memory");
    }
    const PaletteLookup& lookup = *palm;
    return Reduce(image, palette, [&lookup](uint8_t r, uint8_t g, uint8_t b) {
      return lookup.Nearest(r, g, b);
    });
  }
  if (image.IsValid() && image.bitsPerPixel() == 24) {
    std::unique_ptr<PaletteLookup> lookup;
    try {
      lookup = std::make_unique<PaletteLookup>(palette);
    } catch (const std::bad_alloc&) {
      return Status::Fail("out of memory");
    }
    return Reduce(image, palette, [&lookup](uint8_t r, uint8_t g, uint8_t b) {
      return lookup->Nearest(r, g, b);
    });
  }
  return Reduce(image, palette, [](uint8_t, uint8_t, uint8_t) { return 0; });
}

namespace detail {

Status ReduceToPaletteReference(Image& image, const std::array<Rgb, 256>& palette) {
  return Reduce(image, palette, [&palette](uint8_t r, uint8_t g, uint8_t b) {
    return NearestIndexBruteForce(palette, Rgb{r, g, b});
  });
}

}  // namespace detail

}  // namespace pictavo
