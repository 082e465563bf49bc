/*
 * Turns a stored picture upright between a decoder and an inner sink. Begin shows the inner sink
 * an upright header, then translates the plan it answers with into the stored rectangle the
 * decoder must deliver. Orientation 1 goes straight through, and orientation 2 is mirrored in
 * RowDone as rows arrive. Other orientations collect that rectangle in held_, and RowsComplete
 * then plays the decoder's part towards the inner sink. The orientation must be set before Begin,
 * since the later calls choose their path by it.
 */
#include "imaging/decode/upright_sink.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "imaging/decode/exif_orientation.h"

namespace pictavo {

Status UprightSink::Begin(PictureHeader& header, RowPlan& plan) {
  // Pixels are moved by whole bytes below, so 1 and 4 bit pictures fall back to passing through.
  if (header.bitsPerPixel % 8 != 0) orientation_ = 1;
  width_ = header.width;
  height_ = header.height;
  pixelBytes_ = static_cast<size_t>(header.bitsPerPixel / 8);
  // width_ and height_ keep the stored size; only the header is swapped, so a stored 400x300 is
  // announced to the inner sink as 300x400.
  if (OrientationTransposes(orientation_)) {
    std::swap(header.width, header.height);
    std::swap(header.dpiX, header.dpiY);
  }
  innerPlan_ = RowPlan::All(header);
  if (Status s = inner_.Begin(header, innerPlan_); !s) return s;
  if (orientation_ == 1) {
    plan = innerPlan_;
    return Status::Ok();
  }
  // The stored rectangle that holds the inner plan's pixels (at least one pixel, so that
  // the decoder's plan is never empty).
  const int c0 = innerPlan_.firstColumn;
  const int r0 = innerPlan_.firstRow;
  const int c1 = std::max(innerPlan_.endColumn, c0 + 1) - 1;
  const int r1 = std::max(innerPlan_.endRow, r0 + 1) - 1;
  // Opposite corners of the upright rectangle land on opposite corners of the stored one, in
  // either order, hence the min and max. Mirrored at width 100, upright columns 10 to 29 come from
  // stored columns 89 down to 70, so the plan becomes 70 with end 90.
  const StoredPoint a = StoredPointOf(orientation_, width_, height_, c0, r0);
  const StoredPoint b = StoredPointOf(orientation_, width_, height_, c1, r1);
  storedPlan_ = RowPlan{std::min(a.x, b.x), std::max(a.x, b.x) + 1, std::min(a.y, b.y),
                        std::max(a.y, b.y) + 1};
  plan = storedPlan_;
  try {
    row_.resize(static_cast<size_t>(width_) * pixelBytes_);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  if (Held()) {
    // No larger than the whole picture, whose storage the decoder's limits admitted.
    heldStride_ =
        static_cast<size_t>(storedPlan_.endColumn - storedPlan_.firstColumn) * pixelBytes_;
    const size_t rows = static_cast<size_t>(storedPlan_.endRow - storedPlan_.firstRow);
    held_.reset(new (std::nothrow) uint8_t[heldStride_ * rows]);
    if (!held_) return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  return Status::Ok();
}

uint8_t* UprightSink::RowBuffer(int y) {
  return orientation_ == 1 ? inner_.RowBuffer(y) : row_.data();
}

bool UprightSink::RowDone(int y) {
  if (orientation_ == 1) return inner_.RowDone(y);
  if (orientation_ == 2) {
    uint8_t* to = inner_.RowBuffer(y);
    for (int x = innerPlan_.firstColumn; x < innerPlan_.endColumn; ++x) {
      std::memcpy(to + static_cast<size_t>(x) * pixelBytes_,
                  row_.data() + static_cast<size_t>(width_ - 1 - x) * pixelBytes_, pixelBytes_);
    }
    return inner_.RowDone(y);
  }
  // A decoder that cannot pass over rows also hands over those outside the plan; held_ has no room
  // for them.
  if (y >= storedPlan_.firstRow && y < storedPlan_.endRow) {
    std::memcpy(held_.get() + static_cast<size_t>(y - storedPlan_.firstRow) * heldStride_,
                row_.data() + static_cast<size_t>(storedPlan_.firstColumn) * pixelBytes_,
                heldStride_);
  }
  return true;
}

// While holding, the inner sink's row numbers do not match the stored ones, so no stored row may
// be skipped on its word. Its skipping is honoured later, in RowsComplete.
int UprightSink::NextRow(int y) const { return Held() ? y : inner_.NextRow(y); }

void UprightSink::RowsComplete() {
  if (!Held()) {
    inner_.RowsComplete();
    return;
  }
  const int c0 = innerPlan_.firstColumn;
  const int c1 = innerPlan_.endColumn;
  const auto heldAt = [this](StoredPoint p) {
    return static_cast<ptrdiff_t>(p.y - storedPlan_.firstRow) *
               static_cast<ptrdiff_t>(heldStride_) +
           static_cast<ptrdiff_t>(p.x - storedPlan_.firstColumn) *
               static_cast<ptrdiff_t>(pixelBytes_);
  };
  for (int y = innerPlan_.firstRow; y < innerPlan_.endRow; ++y) {
    y = inner_.NextRow(y);
    if (y >= innerPlan_.endRow) break;
    if (c1 > c0) {
      // Along an upright row the stored pixel moves by a fixed step.
      const ptrdiff_t first = heldAt(StoredPointOf(orientation_, width_, height_, c0, y));
      // A half turn steps back one pixel; a transposing turn steps one held row up or down. With a
      // single column wanted, c0 + 1 may lie outside held_, but it serves only for this difference
      // and is not read.
      const ptrdiff_t step =
          heldAt(StoredPointOf(orientation_, width_, height_, c0 + 1, y)) - first;
      uint8_t* to = inner_.RowBuffer(y) + static_cast<size_t>(c0) * pixelBytes_;
      ptrdiff_t from = first;
      if (pixelBytes_ == 3) {
        for (int x = c0; x < c1; ++x, to += 3, from += step) {
          const uint8_t* p = held_.get() + from;
          to[0] = p[0];
          to[1] = p[1];
          to[2] = p[2];
        }
      } else {
        for (int x = c0; x < c1; ++x, to += pixelBytes_, from += step)
          std::memcpy(to, held_.get() + from, pixelBytes_);
      }
    }
    if (!inner_.RowDone(y)) {
      cancelled_ = true;
      return;
    }
  }
  // Released first, so this storage is not still taken while the inner sink finishes.
  held_.reset();
  inner_.RowsComplete();
}

}  // namespace pictavo
