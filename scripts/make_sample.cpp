// Renders the bundled sample picture: a scene with smooth gradients (sky, sun glow, water),
// hard edges (hills, a house, a checkered flag) and fine detail (grass blades, thin lines,
// a resolution wedge), written as a JPEG through libjpeg (the tests' JPEG writer).
//
//   make-sample OUTPUT.jpg                 the 1024x768 sample (samples/sample.jpg)
//   make-sample OUTPUT.jpg WIDTH HEIGHT    the same scene at another size, e.g. 4000 3000
//                                          for a 12-megapixel benchmark picture
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "support/jpeg_fixture.h"

namespace {

struct Colour {
  double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
  t = std::fmin(1.0, std::fmax(0.0, t));
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A cheap repeatable hash noise in 0..1 for grain and grass.
double Hash(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// The scene in unit coordinates: u across 0..1, v down 0..1 (aspect 4:3); px is the size
// of one pixel in u so that fine detail keeps its pixel scale at any size.
Colour Scene(double u, double v, double px, int ix, int iy) {
  const double aspect = 4.0 / 3.0;
  // Sky: vertical gradient with a warm glow around the sun.
  Colour c = Mix({40, 80, 170}, {250, 190, 140}, v / 0.55);
  const double su = 0.72, sv = 0.22;
  const double d = std::hypot((u - su) * aspect, v - sv);
  c = Mix(c, {255, 240, 200}, 0.6 * std::exp(-d * 6.0));
  if (d < 0.06) c = {255, 250, 225};  // the sun's hard disc

  // Far hills (smooth outline) and near hills (sharper, darker).
  const double far = 0.52 + 0.05 * std::sin(u * 9.0) + 0.02 * std::sin(u * 23.0 + 1.0);
  if (v > far) c = Mix({90, 120, 150}, {60, 100, 90}, (v - far) * 8.0);
  const double nearH = 0.62 + 0.06 * std::sin(u * 5.0 + 2.0);
  if (v > nearH) c = Mix({50, 120, 40}, {20, 70, 20}, (v - nearH) * 3.0);

  // Water at the bottom left with ripples.
  if (v > 0.8 && u < 0.45) {
    c = Mix({30, 70, 140}, {10, 30, 80}, (v - 0.8) * 5.0);
    if (std::sin(v * 900.0 + std::sin(u * 40.0) * 3.0) > 0.85) c = Mix(c, {200, 220, 255}, 0.5);
  }

  // Grass blades: fine, pixel-scale vertical streaks on the near hill.
  if (v > nearH + 0.02 && !(v > 0.8 && u < 0.45) && Hash(ix, iy / 3) > 0.82)
    c = Mix(c, {140, 200, 80}, 0.7);

  // A house with hard edges: wall, roof, window.
  if (u > 0.55 && u < 0.7 && v > 0.55 && v < 0.7) c = {200, 60, 50};
  if (v > 0.45 && v <= 0.55 && std::fabs(u - 0.625) < (v - 0.45) * 0.9) c = {80, 40, 30};
  if (u > 0.6 && u < 0.64 && v > 0.58 && v < 0.63) {
    c = {250, 230, 120};
    if (std::fabs(u - 0.62) < px || std::fabs(v - 0.605) < px) c = {60, 40, 30};
  }

  // A checkered flag on a thin pole.
  if (std::fabs(u - 0.85) < px * 1.5 && v > 0.35 && v < 0.6) c = {30, 30, 30};
  if (u > 0.85 && u < 0.95 && v > 0.35 && v < 0.43) {
    const int cu = static_cast<int>((u - 0.85) / 0.0125),
              cv = static_cast<int>((v - 0.35) / 0.0133);
    c = ((cu + cv) & 1) ? Colour{0, 0, 0} : Colour{255, 255, 255};
  }

  // Resolution wedge: converging black lines on white, top left.
  if (u > 0.03 && u < 0.33 && v > 0.04 && v < 0.16) {
    const double t = (u - 0.03) / 0.3;
    const double period = (1.0 - 0.85 * t) * 0.012;
    c = std::fmod(v - 0.04, period) < period * 0.5 ? Colour{250, 250, 250} : Colour{15, 15, 15};
  }
  // Colour bars with a fine one-pixel grid, top right.
  if (u > 0.4 && u < 0.6 && v > 0.04 && v < 0.1) {
    static const Colour bars[] = {{255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                  {255, 0, 255}, {255, 0, 0},   {0, 0, 255}};
    c = bars[static_cast<int>((u - 0.4) / 0.2 * 6) % 6];
    if ((ix + iy) % 2 == 0 && v > 0.08) c = Mix(c, {0, 0, 0}, 0.5);
  }
  // Film grain so that flat areas are not perfectly flat.
  const double grain = (Hash(ix * 7 + 3, iy * 5 + 1) - 0.5) * 6.0;
  return {c.r + grain, c.g + grain, c.b + grain};
}

uint8_t Clamp(double v) {
  return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: make-sample OUTPUT.jpg [WIDTH HEIGHT]\n");
    return 2;
  }
  int width = 1024, height = 768;
  if (argc == 4) {
    width = std::atoi(argv[2]);
    height = std::atoi(argv[3]);
    if (width < 1 || height < 1 || width > 65500 || height > 65500) {
      std::fprintf(stderr, "make-sample: bad size\n");
      return 2;
    }
  }
  const pictavo::fixtures::JpegSpec layout{
      .width = width, .height = height, .quality = 90, .samples = [width, height](int x, int y) {
        const Colour c = Scene((x + 0.5) / width, (y + 0.5) / height, 1.0 / width, x, y);
        return std::array<uint16_t, 4>{Clamp(c.r), Clamp(c.g), Clamp(c.b), 0};
      }};
  std::vector<uint8_t> jpeg;
  try {
    jpeg = pictavo::fixtures::MakeJpeg(layout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-sample: %s\n", e.what());
    return 1;
  }
  FILE* file = std::fopen(argv[1], "wb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(jpeg.data(), 1, jpeg.size(), file) == jpeg.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
