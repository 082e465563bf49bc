#include "imaging/image.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "base/row_bytes.h"

namespace pictavo {
namespace {

// Below this, calloc serves; above it, whole pages from the kernel, aligned to the huge
// page size so that the kernel can back them with huge pages. Even a 480x480 picture is
// worth it: one huge page is made in about a tenth of the time that faulting in its 170
// small pages one by one takes (56 for an 8-bit one).
#ifdef __EMSCRIPTEN__
// WebAssembly has no kernel pages: its mmap is an emulation on the heap that cannot unmap
// part of a block, so the trimmed blocks would never be freed. calloc serves every size.
constexpr size_t kMappedThreshold = std::numeric_limits<size_t>::max();
#else
constexpr size_t kMappedThreshold = size_t{128} << 10;
#endif
constexpr size_t kHugePage = size_t{2} << 20;

size_t MappedLength(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* AllocateZeroedBytes(size_t bytes) {
  if (bytes < kMappedThreshold) {
    void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  const size_t length = MappedLength(bytes);
  // Over-map by one huge page and trim both ends to an aligned block of `length`.
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t end = start + length + kHugePage;
  if (end > aligned + length)
    ::munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
  void* p = reinterpret_cast<void*>(aligned);
  ::madvise(p, length, MADV_HUGEPAGE);  // a hint; without it the block still works
  return p;
}

void FreeZeroedBytes(void* p, size_t bytes) noexcept {
  if (bytes < kMappedThreshold) {
    std::free(p);
  } else {
    ::munmap(p, MappedLength(bytes));
  }
}

int Image::NormalisedDepth(int bitsPerPixel) {
  if (bitsPerPixel <= 1) return 1;
  if (bitsPerPixel <= 4) return 4;
  if (bitsPerPixel <= 8) return 8;
  return 24;
}

int Image::PaletteSizeFor(int bitsPerPixel) { return bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0; }

size_t Image::StrideFor(int width, int bitsPerPixel) {
  return static_cast<size_t>(RowBytesFor(width, bitsPerPixel, 32));
}

bool Image::StorageFits(int width, int height, int bitsPerPixel) {
  if (width < 1 || height < 1) return false;
  const int bpp = NormalisedDepth(bitsPerPixel);
  const uint64_t stride = StrideFor(width, bpp);
  const uint64_t total =
      40 + 4 * static_cast<uint64_t>(PaletteSizeFor(bpp)) + stride * static_cast<uint64_t>(height);
  return total <= std::numeric_limits<uint32_t>::max();
}

Status Image::Create(int width, int height, int bitsPerPixel) {
  if (width < 1 || height < 1)
    return Status::Fail(StatusKind::kInvalidArgument, "picture size must be at least 1x1");
  const int bpp = NormalisedDepth(bitsPerPixel);
  if (!StorageFits(width, height, bpp))
    return Status::Fail(StatusKind::kTooLarge, "picture too large");
  const size_t stride = StrideFor(width, bpp);
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> pixels;
  std::vector<PaletteEntry> palette;
  try {
    pixels.resize(stride * static_cast<size_t>(height));
    palette.assign(static_cast<size_t>(PaletteSizeFor(bpp)), PaletteEntry{});
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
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
  return Status::Ok();
}

void Image::Clear() { *this = Image(); }

void Image::SetPaletteEntry(int index, Rgb colour) {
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

int Image::NearestIndex(Rgb colour) const {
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
  return best;
}

void ImageCopy(Image& image, const Image& source) {
  if (&image == &source) return;
  try {
    Image copy = source;
    image = std::move(copy);
  } catch (const std::bad_alloc&) {
    image.Clear();
  }
}

}  // namespace pictavo
