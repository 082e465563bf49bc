// The geometry of an agenda background: a 480x480 picture cut into four 240x240 tiles,
// left to right and top to bottom, stored as the bitmaps 8000, 8010, 8020 and 8030. The
// generation job cuts by it and the renderer puts the tiles back by it.
#pragma once

#include <cstdint>

#include "imaging/prepare/fit.h"

namespace pictavo {

constexpr int kAgendaSize = kPreviewSize;
constexpr int kTileSize = 240;
constexpr int kTileCount = 4;
// The database type of a background, whichever naming scheme names it.
constexpr const char* kAgendaDatabaseType = "rsrc";
constexpr int kTileIdBase = 8000;
constexpr int kTileIdStep = 10;

struct TileRect {
  int left, top, right, bottom;
};

constexpr TileRect TileRectFor(int i) {
  const int left = (i % 2) * kTileSize;
  const int top = (i / 2) * kTileSize;
  return {left, top, left + kTileSize, top + kTileSize};
}

constexpr uint16_t TileIdFor(int i) { return static_cast<uint16_t>(kTileIdBase + kTileIdStep * i); }

}  // namespace pictavo
