// Drawing: straight lines into a picture, and the platform-independent half of drawing a
// picture on screen: the picture, scaled by picking pixels and blended for transparency,
// rendered over a 24-bit background buffer. The window paints that buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/image.h"

namespace pictavo {

// A 24-bit picture, top row first, three bytes per pixel red, green, blue, no padding.
struct ScreenBuffer {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

struct ClipRect {
  int left = 0;
  int top = 0;
  int right = 0;   // exclusive
  int bottom = 0;  // exclusive
};

// Draws `image` into `screen` with its top-left corner at (x, y) and size width x height
// (negative: the image's own). Only pixels inside `clip` (and the screen) are written.
// Fails, drawing nothing, on an empty image or a zero width or height.
bool ImageDrawToScreen(Image& image, ScreenBuffer& screen, int x, int y, int width, int height,
                       std::optional<ClipRect> clip = std::nullopt);

// A straight line from (x0, y0) to (x1, y1), y counted from the bottom edge.
void ImageDrawLine(Image& image, int x0, int x1, int y0, int y1, Rgb colour);

}  // namespace pictavo
