// Deterministic 24-bit pictures that behave like photographs for the palette reduction:
// smooth gradients, a few hard edges and some grain, so that few neighbours repeat a colour.
// Header-only so that the benchmarks can use it too.
#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace pictavo::fixtures {

inline Image MakePhotoLike(int width, int height, uint32_t seed = 1) {
  Image image;
  if (!image.Create(width, height, 24)) return image;
  uint32_t state = seed * 2654435761u + 12345u;
  auto grain = [&state]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 24) % 13) - 6;
  };
  auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      // Sky-like gradient above, a warm field below a slanted horizon, a dark disc.
      const bool ground = y < height / 3 + (x * 7) / (width * 4 + 1) * height / 8;
      const int dx = x - width * 2 / 3;
      const int dy = y - height / 2;
      const bool disc = dx * dx + dy * dy < (width / 7) * (width / 7);
      int r, g, b;
      if (disc) {
        r = 40 + (x * 30) / width;
        g = 30 + (y * 20) / height;
        b = 60;
      } else if (ground) {
        r = 120 + (x * 90) / width;
        g = 90 + (y * 100) / height;
        b = 30 + ((x + y) * 40) / (width + height);
      } else {
        r = 90 + (y * 100) / height;
        g = 140 + (y * 80) / height;
        b = 200 + (x * 55) / width;
      }
      uint8_t* p = row + 3 * static_cast<size_t>(x);
      p[0] = clamp(b + grain());
      p[1] = clamp(g + grain());
      p[2] = clamp(r + grain());
    }
  }
  return image;
}

// Uniformly random colours: the hardest case for any nearest-colour shortcut.
inline Image MakeNoise(int width, int height, uint32_t seed = 7) {
  Image image;
  if (!image.Create(width, height, 24)) return image;
  uint32_t state = seed;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (size_t i = 0; i < 3 * static_cast<size_t>(width); ++i) {
      state = state * 1664525u + 1013904223u;
      row[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  return image;
}

}  // namespace pictavo::fixtures
