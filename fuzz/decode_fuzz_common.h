// Shared by the decoder targets: the pixel limit and the read of every decoded byte.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "base/status.h"
#include "imaging/decode/decoders.h"
#include "imaging/image.h"

namespace pictavo::fuzz {

// Enough for any real test picture; keeps a tiny file from asking for gigabytes.
constexpr uint64_t kMaxPixels = uint64_t{1} << 20;

inline DecodeLimits FuzzLimits() {
  DecodeLimits limits;
  limits.maxPixels = kMaxPixels;
  return limits;
}

// A bad input fails cleanly; no input may reach a broken promise inside the program.
inline bool Examine(const Status& s) {
  if (s.kind() == StatusKind::kInternal) std::abort();
  return s.ok();
}

inline volatile unsigned gTouched;

// Reads every pixel and palette byte, so the sanitizers see uninitialised or out-of-bounds
// ones; the branch on the sum makes the values themselves matter.
inline void Touch(const Image& image) {
  unsigned sum = 0;
  for (uint8_t b : image.Pixels()) sum += b;
  for (const PaletteEntry& e : image.palette())
    sum += static_cast<unsigned>(e.red + e.green + e.blue + e.reserved);
  if (sum & 1) gTouched = sum;
}

// One decoder over the input: a picture it gives is read through.
template <typename Decode>
int DecodeAndTouch(const uint8_t* data, size_t size, const Decode& decode) {
  Image image;
  if (Examine(decode(std::span<const uint8_t>(data, size), image, FuzzLimits()))) Touch(image);
  return 0;
}

// One memory file for the whole run, rewritten for each input.
inline int MemoryFileWith(const uint8_t* data, size_t size) {
  static const int fd = ::memfd_create("decode_fuzz", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  return fd;
}

// One decoder over the input from memory and through a file read in pieces: the same
// failure (kind and reason), or the same picture to the bit with the same damage.
inline int DecodeBothWays(const uint8_t* data, size_t size, Decoder inMemory,
                          Status (*throughFile)(int, uint64_t, RowSink&, const DecodeLimits&,
                                                std::string*)) {
  ImageSink a;
  ImageSink b;
  std::string damageA;
  std::string damageB;
  const Status sa = inMemory(std::span<const uint8_t>(data, size), a, FuzzLimits(), &damageA);
  const Status sb = throughFile(MemoryFileWith(data, size), size, b, FuzzLimits(), &damageB);
  const auto differ = [](const char* what) {
    std::fprintf(stderr, "read from a file differs from read from memory: %s\n", what);
    std::abort();
  };
  if (sa.kind() != sb.kind() || sa.reason() != sb.reason()) differ("status");
  if (damageA != damageB) differ("damage");
  if (!Examine(sa)) return 0;
  const Image& x = a.image();
  const Image& y = b.image();
  if (x.width() != y.width() || x.height() != y.height() || x.bitsPerPixel() != y.bitsPerPixel() ||
      x.dpiX != y.dpiX || x.dpiY != y.dpiY ||
      !std::equal(x.palette().begin(), x.palette().end(), y.palette().begin(), y.palette().end()) ||
      !std::equal(x.Pixels().begin(), x.Pixels().end(), y.Pixels().begin(), y.Pixels().end()))
    differ("picture");
  Touch(x);
  return 0;
}

}  // namespace pictavo::fuzz
