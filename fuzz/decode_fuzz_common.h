// Shared by the decoder targets: the pixel limit and the read of every decoded byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/status.h"
#include "imaging/decoders.h"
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

}  // namespace pictavo::fuzz
