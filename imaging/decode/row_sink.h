// Decoding row by row: every decoder hands the picture's rows to a RowSink from the top as
// they are decoded. Loading a whole picture is one such sink (ImageSink); the fit and the
// overview are others, which read only the rows and columns they need.
#pragma once

#include <cstdint>
#include <vector>

#include "base/status.h"
#include "imaging/image.h"

namespace pictavo {

// What a picture is, known before its pixels: everything an Image holds but the pixels.
struct PictureHeader : PictureAttributes {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 24;  // 1, 4, 8 or 24, as the whole picture would hold it
  std::vector<PaletteEntry> palette;
};

// The part of the picture a sink reads.
struct RowPlan {
  int firstColumn = 0;  // columns firstColumn..endColumn - 1 of each row
  int endColumn = 0;
  int firstRow = 0;  // rows from the top; rows before firstRow may go undecoded, and
  int endRow = 0;    // decoding stops once row endRow - 1 is handed over

  // Every row and column: what a decoder offers before the sink narrows it.
  static RowPlan All(const PictureHeader& header) {
    return RowPlan{0, header.width, 0, header.height};
  }
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  // Called once the header is read and the picture's size passed the decoder's limits, with
  // the plan covering the whole picture. A failure (storage the sink cannot get) ends the
  // decoding with it. The header may be moved from.
  virtual Status Begin(PictureHeader& header, RowPlan& plan) = 0;
  // Called instead of Begin, by EmitImageRows, for a picture decoded whole: true when the
  // sink took the picture as it is (no rows follow; the picture may be moved from).
  virtual bool Adopt(Image& /*picture*/) { return false; }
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

// Hands a picture decoded whole to `sink` (adopted, or row by row as a decoder that reads
// rows in order would): the way out for formats whose rows do not come top to bottom
// (interlaced, run-length coded) or that are decoded whole. Fails as Begin fails, or as
// cancelled when the sink stops.
Status EmitImageRows(Image& picture, RowSink& sink);

// The whole picture as an Image, as ImageLoad gives it: every row, whatever the plan was.
class ImageSink final : public RowSink {
 public:
  Status Begin(PictureHeader& header, RowPlan& plan) override;
  bool Adopt(Image& picture) override;
  uint8_t* RowBuffer(int y) override { return image_.Row(image_.height() - 1 - y); }
  bool RowDone(int) override { return true; }
  Image& image() { return image_; }

 private:
  Image image_;  // stored bottom row first
};

}  // namespace pictavo
