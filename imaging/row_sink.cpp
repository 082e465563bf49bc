/*
 * Replays a picture already decoded whole into a row sink: a header copied from the picture goes
 * to Begin, the sink may narrow the plan, and the rows it wants are then copied from the top down.
 */
#include "imaging/row_sink.h"

#include <algorithm>
#include <cstring>

namespace pictavo {

PictureHeader HeaderOf(const Image& picture) {
  PictureHeader header;
  header.width = picture.width();
  header.height = picture.height();
  header.bitsPerPixel = picture.bitsPerPixel();
  header.palette.assign(picture.palette().begin(), picture.palette().end());
  header.transparentIndex = picture.transparentIndex;
  header.paletteOpacity = picture.paletteOpacity;
  header.dpiX = picture.dpiX;
  header.dpiY = picture.dpiY;
  return header;
}

bool EmitImageRows(const Image& picture, RowSink& sink) {
  if (!picture.IsValid()) return false;
  PictureHeader header = HeaderOf(picture);
  RowPlan plan;
  // The plan starts as the whole picture, so a sink that leaves it alone gets every column and
  // row.
  plan.endColumn = picture.width();
  plan.endRow = picture.height();
  if (!sink.Begin(header, plan)) return false;
  // Only the bytes that hold the plan's columns are copied: a thin picture's rows can be
  // far wider than what the sink reads.
  const int bits = picture.bitsPerPixel();
  // Rounds down here and up below: at 1 bit, columns 10 to 19 give bytes 1 and 2.
  const size_t firstByte = static_cast<size_t>(plan.firstColumn) * static_cast<size_t>(bits) / 8;
  const size_t endByte = std::min(
      picture.stride(), (static_cast<size_t>(plan.endColumn) * static_cast<size_t>(bits) + 7) / 8);
  const int endRow = std::min(plan.endRow, picture.height());
  for (int y = std::max(plan.firstRow, 0); y < endRow; ++y) {
    // The sink may jump ahead, even past the last row, hence the second bounds check before Row is
    // read.
    y = sink.NextRow(y);
    if (y >= endRow) break;
    if (endByte > firstByte) {
      const uint8_t* from = picture.Row(picture.height() - 1 - y);  // stored bottom row first
      std::memcpy(sink.RowBuffer(y) + firstByte, from + firstByte, endByte - firstByte);
    }
    if (!sink.RowDone(y)) return false;
  }
  sink.RowsComplete();
  return true;
}

}  // namespace pictavo
