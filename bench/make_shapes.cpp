// Writes the pictures that scripts/bench-shapes prepares: thin, wide, banner and tiny
// shapes in every format and layout the loader reads, the ones decoded whole (GIF, RLE
// BMP, interlaced PNG) beside the ones streamed row by row.
//
//   make-shapes FOLDER      writes FOLDER/<shape>.<layout>.<ext> and lists the files
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/fixtures.h"

namespace {

using pictavo::Rgb;
namespace fx = pictavo::fixtures;
namespace bt = pictavo::bitmap_test;

struct Shape {
  const char* name;
  int width;
  int height;
};
constexpr Shape kShapes[] = {
    {"wide-20000x10", 20000, 10},   {"thin-10x20000", 10, 20000}, {"thin-10x5000", 10, 5000},
    {"banner-3000x200", 3000, 200}, {"tiny-16x9", 16, 9},
};

// Bands of a few colours with some grain, as a web banner or a drawing holds: compresses
// as such files do, neither flat nor noise.
int Index(int x, int y, int colours) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h = (h ^ (h >> 13)) * 1274126177u;
  const int grain = (h >> 28) == 0 ? 1 : 0;
  return ((x / 7 + y / 5) % (colours - 1)) + grain;
}

std::vector<Rgb> Palette(int colours) {
  std::vector<Rgb> palette;
  for (int i = 0; i < colours; ++i) {
    palette.push_back(Rgb{static_cast<uint8_t>(i * 97), static_cast<uint8_t>(i * 53 + 20),
                          static_cast<uint8_t>(255 - i * 31)});
  }
  return palette;
}

std::array<uint16_t, 4> Colour(int x, int y) {
  static const std::vector<Rgb> palette = Palette(64);
  const Rgb c = palette[static_cast<size_t>(Index(x, y, 64))];
  return {c.red, c.green, c.blue, 0};
}

std::vector<uint8_t> Gif(const Shape& s, bool interlaced) {
  fx::GifSpec g;
  g.screenWidth = g.width = s.width;
  g.screenHeight = g.height = s.height;
  g.globalPalette = Palette(64);
  g.interlaced = interlaced;
  g.index = [](int x, int y) { return Index(x, y, 64); };
  return fx::MakeGif(g);
}

std::vector<uint8_t> Bmp(const Shape& s, int bits, bool runLength) {
  bt::BmpFixture b;
  b.width = s.width;
  b.height = s.height;
  b.bitCount = static_cast<uint16_t>(bits);
  const int colours = bits == 4 ? 16 : 64;
  for (const Rgb& c : Palette(colours)) b.palette.push_back({c.red, c.green, c.blue});
  b.sample = [colours](int x, int y) { return static_cast<uint32_t>(Index(x, y, colours)); };
  return runLength ? bt::MakeRleBmp(b) : bt::MakeBmp(b);
}

std::vector<uint8_t> Png(const Shape& s, bool interlaced) {
  fx::PngSpec p;
  p.width = s.width;
  p.height = s.height;
  p.colourType = 2;
  p.interlaced = interlaced;
  p.samples = Colour;
  return fx::MakePng(p);
}

std::vector<uint8_t> Jpeg(const Shape& s, bool progressive) {
  fx::JpegSpec j;
  j.width = s.width;
  j.height = s.height;
  j.quality = 90;
  j.progressive = progressive;
  j.samples = Colour;
  return fx::MakeJpeg(j);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-shapes FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  struct Layout {
    const char* name;
    std::function<std::vector<uint8_t>(const Shape&)> make;
  };
  const Layout layouts[] = {
      {"gif", [](const Shape& s) { return Gif(s, false); }},
      {"interlaced.gif", [](const Shape& s) { return Gif(s, true); }},
      {"rle8.bmp", [](const Shape& s) { return Bmp(s, 8, true); }},
      {"rle4.bmp", [](const Shape& s) { return Bmp(s, 4, true); }},
      {"interlaced.png", [](const Shape& s) { return Png(s, true); }},
      {"progressive.jpg", [](const Shape& s) { return Jpeg(s, true); }},
      // Streamed row by row, for comparison.
      {"png", [](const Shape& s) { return Png(s, false); }},
      {"jpg", [](const Shape& s) { return Jpeg(s, false); }},
      {"bmp", [](const Shape& s) { return Bmp(s, 8, false); }},
  };
  for (const Shape& s : kShapes) {
    for (const Layout& l : layouts) {
      const std::string path = folder + "/" + s.name + "." + l.name;
      fx::WriteFile(path, l.make(s));
      std::printf("%s\n", path.c_str());
    }
  }
  return 0;
}
