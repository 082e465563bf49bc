// A sink between a decoder and the sink that wants the picture upright: the decoder hands
// over the rows as stored, the inner sink gets them as a viewer shows the picture (see
// exif_orientation.h). A picture mirrored left to right is passed on row by row as it is
// decoded; every other turn needs rows the decoder gives last, so the part of the stored
// picture the inner sink's plan needs is held, and handed over upright once decoded.
// Only whole-byte pixels (8 and 24 bits) are turned; others are passed on as stored.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/decode/row_sink.h"

namespace pictavo {

class UprightSink final : public RowSink {
 public:
  explicit UprightSink(RowSink& inner) : inner_(inner) {}
  // Before Begin: the orientation (1..8) the picture declares.
  void SetOrientation(int orientation) { orientation_ = orientation; }

  Status Begin(PictureHeader& header, RowPlan& plan) override;
  uint8_t* RowBuffer(int y) override;
  bool RowDone(int y) override;
  int NextRow(int y) const override;
  void RowsComplete() override;

  // The inner sink stopped while the held rows were handed over (RowsComplete cannot say).
  bool cancelled() const { return cancelled_; }

 private:
  bool Held() const { return orientation_ != 1 && orientation_ != 2; }

  RowSink& inner_;
  int orientation_ = 1;
  int width_ = 0;  // as stored
  int height_ = 0;
  size_t pixelBytes_ = 0;
  RowPlan innerPlan_;
  RowPlan storedPlan_;
  std::vector<uint8_t> row_;         // one stored row, whole width, as the decoder writes it
  std::unique_ptr<uint8_t[]> held_;  // storedPlan_'s rectangle, rows from the top
  size_t heldStride_ = 0;
  bool cancelled_ = false;
};

}  // namespace pictavo
