// The picture every part of the program holds: 1, 4, 8 or 24 bits per pixel, rows stored
// bottom row first and padded to 4 bytes, a palette of 2/16/256 entries for the palette
// depths. It owns its storage alone and copies deeply; it is a plain value, with nothing
// remembered beside the picture, so a const one may be read from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "base/status.h"

namespace pictavo {

// One palette entry as stored in BMP files: blue, green, red, reserved. The reserved byte
// carries the entry's opacity when palette opacity is on.
struct PaletteEntry {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Pixel storage that arrives zeroed without writing it: large blocks come straight from
// the kernel (zero pages, asked to be backed by huge pages, so a decoder filling a
// 12-megapixel picture takes hundreds of page faults instead of thousands), small ones
// from calloc. Elements are not value-initialised again on resize.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(size_t n);
  void deallocate(T* p, size_t n) noexcept;
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;  // already zero
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

void* AllocateZeroedBytes(size_t bytes);
void FreeZeroedBytes(void* p, size_t bytes) noexcept;

template <class T>
T* ZeroedAllocator<T>::allocate(size_t n) {
  return static_cast<T*>(AllocateZeroedBytes(n * sizeof(T)));
}
template <class T>
void ZeroedAllocator<T>::deallocate(T* p, size_t n) noexcept {
  FreeZeroedBytes(p, n * sizeof(T));
}

constexpr int kNoTransparentIndex = -1;
constexpr double kDefaultDpi = 96.0;

// What a picture carries beside its size, depth, palette and pixels: known from a file's
// header before its pixels (see PictureHeader), kept by the Image.
struct PictureAttributes {
  int transparentIndex = kNoTransparentIndex;
  bool paletteOpacity = false;
  double dpiX = kDefaultDpi;
  double dpiY = kDefaultDpi;
};

class Image : public PictureAttributes {
 public:
  Image() = default;

  // Makes an image of the given size; depths other than 1/4/8/24 become the next of these
  // at or above (2 -> 4, 16 and 32 -> 24). Pixels are zero, the palette all black,
  // no transparency, 96 dpi. Fails (image unchanged) on sizes below 1, storage that would
  // not fit 32 bits, or no memory.
  Status Create(int width, int height, int bitsPerPixel);

  bool IsValid() const { return !pixels_.empty(); }
  void Clear();

  int width() const { return width_; }
  int height() const { return height_; }
  int bitsPerPixel() const { return bpp_; }
  size_t stride() const { return stride_; }

  // Row y counts from the bottom row of the picture as displayed.
  uint8_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  const uint8_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  std::span<uint8_t> Pixels() { return pixels_; }
  std::span<const uint8_t> Pixels() const { return pixels_; }

  // Empty for 24-bit images; 2, 16 or 256 entries otherwise.
  std::span<const PaletteEntry> palette() const { return palette_; }
  std::span<PaletteEntry> MutablePalette() { return palette_; }
  void SetPaletteEntry(int index, Rgb colour);

  // Colour of pixel (x, y), y from the bottom; palette pixels through the palette.
  Rgb GetPixelColour(int x, int y) const;
  // Palette index at (x, y) of a palette image.
  int GetPixelIndex(int x, int y) const;
  // Stores a palette index (palette images) or a colour (24-bit; index ignored).
  void SetPixelIndex(int x, int y, int index);
  void SetPixelColour(int x, int y, Rgb colour);  // palette images: nearest index

  // Nearest palette index: smallest squared distance, lowest index on ties, the search
  // stops at an exact match. Loops that ask often keep a NearestIndexTable.
  int NearestIndex(Rgb colour) const;

  // Storage bytes of a picture: 40 + 4 x palette entries + stride x height; a picture
  // whose storage would not fit 32 bits is malformed or hostile and is never made.
  static bool StorageFits(int width, int height, int bitsPerPixel);
  static int NormalisedDepth(int bitsPerPixel);
  static size_t StrideFor(int width, int bitsPerPixel);
  static int PaletteSizeFor(int bitsPerPixel);

 private:
  int width_ = 0;
  int height_ = 0;
  int bpp_ = 0;
  size_t stride_ = 0;
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> pixels_;
  std::vector<PaletteEntry> palette_;
};

// The image becomes an independent duplicate of the source (an empty source empties it).
// Should memory run out, the image is left empty.
void ImageCopy(Image& image, const Image& source);

// What a transformation carries from `from` to its result `to` beside pixels and palette:
// the transparent index, palette opacity and, when `keepDpi`, the resolution (a crop or a
// border makes a new picture at 96 dpi).
inline void CopyAttributes(const PictureAttributes& from, Image& to, bool keepDpi) {
  to.transparentIndex = from.transparentIndex;
  to.paletteOpacity = from.paletteOpacity;
  to.dpiX = keepDpi ? from.dpiX : kDefaultDpi;
  to.dpiY = keepDpi ? from.dpiY : kDefaultDpi;
}

}  // namespace pictavo
