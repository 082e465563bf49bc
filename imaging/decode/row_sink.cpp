/*
 * Feeds a picture already decoded whole through the calls a row-reading decoder would make, and
 * builds the sink that keeps a complete Image. EmitImageRows offers the picture to Adopt first; if
 * that is refused, Begin fixes the plan, the rows go through NextRow, RowBuffer and RowDone, and
 * RowsComplete ends the run. ImageSink gets its Image by taking it over or by creating it in Begin
 * to be filled row by row.
 */
#include "imaging/decode/row_sink.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pictavo {

PictureHeader HeaderOf(const Image& picture) {
  PictureHeader header;
  header.width = picture.width();
  header.height = picture.height();
  header.bitsPerPixel = picture.bitsPerPixel();
  header.palette.assign(picture.palette().begin(), picture.palette().end());
  static_cast<PictureAttributes&>(header) = picture;
  return header;
}

Status EmitImageRows(Image& picture, RowSink& sink) {
  if (sink.Adopt(picture)) return Status::Ok();
  PictureHeader header = HeaderOf(picture);
  RowPlan plan = RowPlan::All(header);
  if (Status s = sink.Begin(header, plan); !s) return s;
  // Only the bytes that hold the plan's columns are copied: a thin picture's rows can be
  // far wider than what the sink reads.
  const int bits = picture.bitsPerPixel();
  // The start rounds down and the end rounds up, so a byte shared with neighbouring columns is
  // copied whole: at 1 bit, columns 10 to 19 give bytes 1 and 2 (10 / 8 = 1, (20 + 7) / 8 = 3).
  const size_t firstByte = static_cast<size_t>(plan.firstColumn) * static_cast<size_t>(bits) / 8;
  const size_t endByte = std::min(
      picture.stride(), (static_cast<size_t>(plan.endColumn) * static_cast<size_t>(bits) + 7) / 8);
  const int endRow = std::min(plan.endRow, picture.height());
  for (int y = std::max(plan.firstRow, 0); y < endRow; ++y) {
    // The sink may jump ahead, even past the plan's end, which still counts as complete.
    y = sink.NextRow(y);
    if (y >= endRow) break;
    if (endByte > firstByte) {
      const uint8_t* from = picture.Row(picture.height() - 1 - y);  // stored bottom row first
      std::memcpy(sink.RowBuffer(y) + firstByte, from + firstByte, endByte - firstByte);
    }
    if (!sink.RowDone(y)) return Status::Fail(StatusKind::kCancelled, "cancelled");
  }
  sink.RowsComplete();
  return Status::Ok();
}

Status ImageSink::Begin(PictureHeader& header, RowPlan& plan) {
  plan = RowPlan::All(header);  // what another sink may have narrowed before handing over
  Image image;
  // Created in a local, so a failure here leaves image_ as it was.
  if (Status s = image.Create(header.width, header.height, header.bitsPerPixel); !s) return s;
  std::span<PaletteEntry> palette = image.MutablePalette();
  std::copy_n(header.palette.begin(), std::min(palette.size(), header.palette.size()),
              palette.begin());
  static_cast<PictureAttributes&>(image) = header;
  image_ = std::move(image);
  return Status::Ok();
}

bool ImageSink::Adopt(Image& picture) {
  image_ = std::move(picture);
  return true;
}

}  // namespace pictavo
