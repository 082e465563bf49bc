#include "imaging/image.h"

#include <limits>
#include <new>

namespace pictavo {

int Image::NormalisedDepth(int bitsPerPixel) {
  if (bitsPerPixel <= 1) return 1;
  if (bitsPerPixel <= 4) return 4;
  if (bitsPerPixel <= 8) return 8;
  return 24;
}

int Image::PaletteSizeFor(int bitsPerPixel) {
  return bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
}

size_t Image::StrideFor(int width, int bitsPerPixel) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32) * 4;
}

bool Image::StorageFits(int width, int height, int bitsPerPixel) {
  if (width < 1 || height < 1) return false;
  const int bpp = NormalisedDepth(bitsPerPixel);
  const uint64_t stride = StrideFor(width, bpp);
  const uint64_t total = 40 + 4 * static_cast<uint64_t>(PaletteSizeFor(bpp)) +
                         stride * static_cast<uint64_t>(height);
  return total <= std::numeric_limits<uint32_t>::max();
}

Status Image::Create(int width, int height, int bitsPerPixel) {
  if (width < 1 || height < 1) return Status::Fail("picture size must be at least 1x1");
  const int bpp = NormalisedDepth(bitsPerPixel);
  if (!StorageFits(width, height, bpp)) return Status::Fail("picture too large");
  const size_t stride = StrideFor(width, bpp);
  std::vector<uint8_t> pixels;
  std::vector<PaletteEntry> palette;
  try {
    pixels.assign(stride * static_cast<size_t>(height), 0);
    palette.assign(static_cast<size_t>(PaletteSizeFor(bpp)), PaletteEntry{});
  } catch (const std::bad_alloc&) {
    return Status::Fail("out of memory");
  }
  width_ = width;
  height_ = height;
  bpp_ = bpp;
  stride_ = stride;
  pixels_ = std::move(pixels);
  palette_ = std::move(palette);
  transparentIndex = kNoTransparentIndex;
  paletteOpacity = false;
  dpiX = dpiY = kDefaultDpi;
  cacheValid_ = false;
  return Status::Ok();
}

void Image::Clear() { *this = Image(); }

void Image::SetPaletteEntry(int index, Rgb colour) {
  cacheValid_ = false;
  PaletteEntry& e = palette_[static_cast<size_t>(index)];
  e.red = colour.red;
  e.green = colour.green;
  e.blue = colour.blue;
}

int Image::GetPixelIndex(int x, int y) const {
  const uint8_t* row = Row(y);
  switch (bpp_) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8:
      return row[x];
    default:
      return 0;
  }
}

Rgb Image::GetPixelColour(int x, int y) const {
  if (bpp_ == 24) {
    const uint8_t* p = Row(y) + 3 * static_cast<size_t>(x);
    return Rgb{p[2], p[1], p[0]};
  }
  const PaletteEntry& e = palette_[static_cast<size_t>(GetPixelIndex(x, y))];
  return Rgb{e.red, e.green, e.blue};
}

void Image::SetPixelIndex(int x, int y, int index) {
  uint8_t* row = Row(y);
  const auto v = static_cast<uint8_t>(index);
  switch (bpp_) {
    case 1: {
      const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<uint8_t>((v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
      break;
    }
    case 4:
      row[x >> 1] = (x & 1) ? static_cast<uint8_t>((row[x >> 1] & 0xF0) | (v & 0x0F))
                            : static_cast<uint8_t>((row[x >> 1] & 0x0F) | (v << 4));
      break;
    case 8:
      row[x] = v;
      break;
    default:
      break;
  }
}

void Image::SetPixelColour(int x, int y, Rgb colour) {
  if (bpp_ == 24) {
    uint8_t* p = Row(y) + 3 * static_cast<size_t>(x);
    p[0] = colour.blue;
    p[1] = colour.green;
    p[2] = colour.red;
    return;
  }
  SetPixelIndex(x, y, NearestIndex(colour));
}

int Image::NearestIndex(Rgb colour) {
  if (cacheValid_ && cacheColour_ == colour) return cacheIndex_;
  int best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (size_t i = 0; i < palette_.size(); ++i) {
    const long dr = long{palette_[i].red} - colour.red;
    const long dg = long{palette_[i].green} - colour.green;
    const long db = long{palette_[i].blue} - colour.blue;
    const long d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  cacheValid_ = true;
  cacheColour_ = colour;
  cacheIndex_ = best;
  return best;
}

}  // namespace pictavo
