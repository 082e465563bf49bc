// Decoding row by row: a decoder that is given a RowSink hands it the picture's rows from
// the top as they are decoded instead of filling a whole Image, when the sink takes the
// picture. Limits and failures are the decoder's own either way.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace pictavo {

// What a picture is, known before its pixels: everything an Image holds but the pixels.
struct PictureHeader {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 24;  // 1, 4, 8 or 24, as the whole picture would hold it
  std::vector<PaletteEntry> palette;
  int transparentIndex = kNoTransparentIndex;
  bool paletteOpacity = false;
  double dpiX = kDefaultDpi;
  double dpiY = kDefaultDpi;
};

// The part of the picture a sink reads.
struct RowPlan {
  int firstColumn = 0;  // columns firstColumn..endColumn - 1 of each row
  int endColumn = 0;
  int firstRow = 0;  // rows from the top; rows before firstRow may go undecoded, and
  int endRow = 0;    // decoding stops once row endRow - 1 is handed over
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  // Called once the header is read and the picture's size passed the decoder's limits.
  // False declines: the decoder then fills a whole Image as without a sink. Storage the
  // sink cannot get is a decline too. The header may be moved from.
  virtual bool Begin(PictureHeader& header, RowPlan& plan) = 0;
  // Where row `y` (from the top) goes: a row laid out as Image stores it, whole width;
  // only the plan's columns need to be written.
  virtual uint8_t* RowBuffer(int y) = 0;
  // Row `y` is complete. Rows arrive in order, from plan.firstRow. False stops decoding
  // (cancelled): the load then fails.
  virtual bool RowDone(int y) = 0;
  // The first row from `y` on that the sink reads: the rows between may be passed over
  // without being handed over (a decoder that cannot pass over rows hands them all).
  virtual int NextRow(int y) const { return y; }
  // Every row of the plan was handed over. The decoder may still read the rest of the
  // file, to fail on damage there as the whole-picture path does.
  virtual void RowsComplete() {}
};

// What `picture` is, as a decoder would describe it to a sink.
PictureHeader HeaderOf(const Image& picture);

// Hands the rows of a picture already decoded whole to `sink`, as a decoder that reads
// rows in order would: the way out for formats whose rows do not come top to bottom
// (interlaced, run-length coded) or that are decoded whole. False when the sink declines
// (or stops); the picture is left as it is either way.
bool EmitImageRows(const Image& picture, RowSink& sink);

}  // namespace pictavo
