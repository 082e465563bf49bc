// PBM/PGM/PPM input, formats P1 (bits as text), P2 (grey as text), P3 (colour as text),
// P4 (bits, raw), P5 (grey, raw), P6 (colour, raw):
//   "Pn" width height [maxval] (white space and '#' comments between), then the samples;
//   the raw formats step over exactly one white-space character before theirs.
// Honours the kinds '9', ':' and ';' (grey levels) and '=' (256 colours, matched to the
// system palette, or the colours found kept as a colour table); other kinds give an empty
// bitmap of pixel size 0.
#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"
#include "bitmap/compiler.h"
#include "bitmap/palm_bitmap.h"

namespace pictavo {

// The reading state. Text formats read 0 once the text ends; raw formats keep their last
// sample.
struct PnmReader {
  int format = 0;  // n of "Pn"
  int32_t maxval = 1;
  std::span<const uint8_t> text;
  size_t cursor = 0;
  uint8_t bitByte = 0;  // P4
  uint8_t bitMask = 0;  // P4; 0 when the buffer is empty
  int32_t red = 0;      // the sample triple, one per conversion
  int32_t green = 0;
  int32_t blue = 0;

  void StartRow();
  void ReadPixel();
};

void SkipSpaceAndComments(PnmReader& reader);
// 0 when no digit follows; saturates at INT32_MAX.
int32_t ReadDecimal(PnmReader& reader);

// `bitmap` is cleared. Fails on text without a P1-P6 magic, on maxval 0 or above 65535,
// and on sizes that no bitmap can hold.
Status ConvertPnm(std::span<const uint8_t> text, PalmBitmap& bitmap, BitmapKind kind,
                  bool withColorTable, const TransparencySpec& transparency);

}  // namespace pictavo
