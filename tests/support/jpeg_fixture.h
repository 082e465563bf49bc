// JPEG files made in memory by libjpeg, for the tests, the benchmarks and make-sample (the
// sample photos the scripts use): one encoder, so that a layout means the same bytes
// everywhere. It needs libjpeg only, not the program's libraries.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace pictavo::fixtures {

// Samples of pixel (x, y), y counted from the top as files store them.
// PNG: channels as the colour type orders them (grey[,alpha] / r,g,b[,a] / index).
// JPEG: grey / r,g,b / c,m,y,k.
using SampleFn = std::function<std::array<uint16_t, 4>(int x, int y)>;

struct JpegSpec {
  int width = 8;
  int height = 8;
  int components = 3;  // 1 grey, 3 colour (stored as YCbCr), 4 CMYK (with Adobe marker)
  int quality = 95;
  bool progressive = false;
  bool dcOnly = false;             // progressive with the DC scan only, whatever `progressive` says
                                   // (allowed, and like a cut-off download): decoders smooth it
  bool adobeMarker = true;         // CMYK only: false writes plain (not inverted) CMYK, no marker
  int lumaH = 2, lumaV = 2;        // sampling factors of the first component (2,2 is 4:2:0)
  int restartRows = 0;             // restart marker every this many MCU rows (0: none)
  std::vector<uint8_t> app1 = {};  // an APP1 segment's payload, written when non-empty
  SampleFn samples;
};
// The JPEG of `layout`, its samples asked for row by row from the top, left to right.
// Throws std::runtime_error when libjpeg refuses the layout.
std::vector<uint8_t> MakeJpeg(const JpegSpec& layout);

}  // namespace pictavo::fixtures
