#include "imaging/prepare/fit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "base/file_util.h"
#include "imaging/decode/decoders.h"
#include "imaging/decode/row_sink.h"
#include "imaging/ops/crop_expand.h"
#include "imaging/ops/resample.h"
#include "imaging/ops/resample_detail.h"
#include "imaging/prepare/fit_detail.h"

namespace pictavo {
namespace {

constexpr Rgb kWhite{255, 255, 255};

// The fit as the rows of the picture arrive: each kept row of the covering size is
// computed as soon as its four source rows are in, from a ring of the last four rows, into
// the square result (480x480 but in a fuzz target). The result is the same as FitPicture on the
// whole picture: the same taps, the same sums, the white border as ImageExpand lays it. Pictures
// the fit leaves alone or cannot resample (see Takes), and those whose rows it cannot get storage
// for, are loaded whole and fitted by FitPicture.
class StreamingFit final : public RowSink {
 public:
  StreamingFit(const detail::FitSquare& square, const FitPlacement& placement,
               const std::atomic<bool>& cancel, const FittedEarly& onFitted)
      : square_(square),
        fitSize_(square.fitSize),
        side_(square.side),
        placement_(placement),
        cancel_(cancel),
        onFitted_(onFitted) {}

  Status Begin(PictureHeader& header, RowPlan& plan) override {
    if (Takes(header.width, header.height, header.bitsPerPixel) && TakeRows(header, plan))
      return Status::Ok();
    declined_ = true;
    return whole_.Begin(header, plan);
  }

  bool Adopt(Image& picture) override {
    if (Takes(picture.width(), picture.height(), picture.bitsPerPixel())) return false;
    declined_ = true;
    return whole_.Adopt(picture);
  }

  uint8_t* RowBuffer(int y) override {
    if (declined_) return whole_.RowBuffer(y);
    return ring_.data() + static_cast<size_t>(y % kRing) * stride_;
  }

  bool RowDone(int y) override {
    if (declined_) return whole_.RowDone(y);
    if (cancel_) return false;
    // Every kept row whose lowest source row (the last to arrive) is in.
    while (next_ < keptHeight_) {
      const detail::Taps& rows = rowTaps_[static_cast<size_t>(next_)];
      if (FromTop(rows.index[0]) > y) break;
      const uint8_t* sourceRows[4];
      for (int m = 0; m < 4; ++m) sourceRows[m] = RowBuffer(FromTop(rows.index[m]));
      detail::ResampleRow(sourceRows, width_, bpp_, palette_, rows, columns_.data(), keptWidth_,
                          nearest_ ? &*nearest_ : nullptr, result_, side_ - 1 - next_);
      ++next_;
    }
    return true;
  }

  // A shrinking fit reads only four rows around each kept row's position; the rows in
  // between are not needed.
  int NextRow(int y) const override {
    if (declined_ || next_ >= keptHeight_) return y;
    return std::max(y, FromTop(rowTaps_[static_cast<size_t>(next_)].index[3]));
  }

  void RowsComplete() override {
    if (declined_ || !onFitted_ || !Complete() || cancel_) return;
    // Handed over as a copy, so that the load keeps its own result to give back.
    std::shared_ptr<const Image> copy;
    try {
      copy = std::make_shared<const Image>(result_);
    } catch (const std::bad_alloc&) {
      return;  // then the receiver takes the result when the load ends
    }
    onFitted_(std::move(copy), info_);
  }

  // Once the decoder is done: the fitted picture, from the rows or (declined) by
  // FitPicture on the whole picture.
  Status Finish(Image& fitted, FitInfo* info) {
    if (declined_) {
      Image& whole = whole_.image();
      if (cancel_) return Status::Fail(StatusKind::kCancelled, "cancelled");
      if (Status s = detail::FitPictureTo(whole, square_, placement_, cancel_, info); !s) return s;
      fitted = std::move(whole);
      return Status::Ok();
    }
    if (info) *info = info_;
    if (cancel_) return Status::Fail(StatusKind::kCancelled, "cancelled");
    fitted = std::move(result_);
    return Status::Ok();
  }

 private:
  // A kept row's four source rows lie within four consecutive rows.
  static constexpr int kRing = 4;

  // Whether the fit takes a width x height picture's rows: not when a side is already
  // 480 (not fitted at all), nor when there is no resample (already the fit size), nor
  // for one that cannot store its covering size and leaves the picture as it is.
  bool Takes(int width, int height, int bitsPerPixel) const {
    if (width == side_ || height == side_) return false;
    const PictureSize cover = CoveringSize(width, height, fitSize_);
    return cover != PictureSize{width, height} && cover.width >= 1 && cover.height >= 1 &&
           Image::StorageFits(cover.width, cover.height, bitsPerPixel);
  }

  // Sets up the fit from the rows; false when storage for it cannot be had.
  bool TakeRows(PictureHeader& header, RowPlan& plan) {
    const int width = header.width;
    const int height = header.height;
    const PictureSize cover = CoveringSize(width, height, fitSize_);
    info_.fitted = true;
    info_.picture = PictureSize{width, height};
    info_.cover = cover;
    info_.offsetX = ResolveFitOffset(placement_.x, cover.width, fitSize_);
    info_.offsetY = ResolveFitOffset(placement_.y, cover.height, fitSize_);
    keptWidth_ = std::min(cover.width - info_.offsetX, side_);
    keptHeight_ = std::min(cover.height - info_.offsetY, side_);
    width_ = width;
    height_ = height;
    bpp_ = header.bitsPerPixel;
    const float xs = detail::ResampleScale(width, cover.width);
    const float ys = detail::ResampleScale(height, cover.height);
    try {
      columns_.resize(static_cast<size_t>(keptWidth_));
      rowTaps_.resize(static_cast<size_t>(keptHeight_));
      palette_ = header.palette;  // kept in the header, for the whole picture should this fail
    } catch (const std::bad_alloc&) {
      return false;
    }
    int firstColumn = width;
    int endColumn = 0;
    for (int x = 0; x < keptWidth_; ++x) {
      detail::Taps& t = columns_[static_cast<size_t>(x)];
      t = detail::TapsAt(info_.offsetX + x, xs, width, false);
      firstColumn = std::min(firstColumn, t.index[0]);
      endColumn = std::max(endColumn, t.index[3] + 1);
    }
    // Kept row j (from the top) is row cover.height - 1 - (offsetY + j) from the bottom
    // of the covering size; its taps count source rows from the bottom too.
    for (int j = 0; j < keptHeight_; ++j) {
      rowTaps_[static_cast<size_t>(j)] =
          detail::TapsAt(cover.height - 1 - (info_.offsetY + j), ys, height, true);
    }
    plan.firstColumn = firstColumn;
    plan.endColumn = endColumn;
    plan.firstRow = FromTop(rowTaps_.front().index[3]);
    plan.endRow = FromTop(rowTaps_.back().index[0]) + 1;

    Image result;
    if (!result.Create(side_, side_, bpp_)) return false;
    {
      std::span<PaletteEntry> p = result.MutablePalette();
      std::copy_n(palette_.begin(), std::min(p.size(), palette_.size()), p.begin());
    }
    const size_t stride = Image::StrideFor(width, bpp_);
    try {
      ring_.assign(kRing * stride, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    stride_ = stride;
    if (keptWidth_ < side_ || keptHeight_ < side_) detail::FillWithColour(result, kWhite);
    // The crop and the border both reset the resolution; a covering size of exactly
    // 480x480 is neither cropped nor bordered and keeps the picture's.
    const bool cropped =
        cover.width > side_ || cover.height > side_ || info_.offsetX > 0 || info_.offsetY > 0;
    const bool bordered = keptWidth_ < side_ || keptHeight_ < side_;
    CopyAttributes(header, result, !cropped && !bordered);
    try {
      if (bpp_ != 24) nearest_.emplace(result.palette());
    } catch (const std::bad_alloc&) {
      return false;
    }
    result_ = std::move(result);
    return true;
  }

  int FromTop(int fromBottom) const { return height_ - 1 - fromBottom; }

  // Whether every kept row was made (a decoder that ran out of rows leaves some).
  bool Complete() const { return result_.IsValid() && next_ == keptHeight_; }

  const detail::FitSquare square_;
  const int fitSize_;
  const int side_;
  const FitPlacement placement_;
  const std::atomic<bool>& cancel_;
  const FittedEarly& onFitted_;
  FitInfo info_;
  int width_ = 0;
  int height_ = 0;
  int bpp_ = 24;
  int keptWidth_ = 0;
  int keptHeight_ = 0;
  int next_ = 0;  // the next kept row to make, from the top
  size_t stride_ = 0;
  std::vector<detail::Taps> columns_;
  std::vector<detail::Taps> rowTaps_;
  std::vector<PaletteEntry> palette_;
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> ring_;
  Image result_;
  std::optional<NearestIndexTable> nearest_;  // result_'s palette
  bool declined_ = false;
  ImageSink whole_;  // the picture when declined
};

}  // namespace

int FitSizeFor(TargetDisplay targetDisplay) {
  return targetDisplay == TargetDisplay::kTE ? kFitSizeTE : kFitSizeT3;
}

PictureSize CoveringSize(int width, int height, int fitSize) {
  if (width == fitSize && height == fitSize) return {width, height};
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  if (width > height) return {static_cast<int>(std::trunc(fitSize * aspect)), fitSize};
  return {fitSize, static_cast<int>(std::trunc(fitSize / aspect))};
}

int ResolveFitOffset(const FitAxis& axis, int side, int fitSize) {
  const int last = std::max(side - fitSize, 0);
  switch (axis.anchor) {
    case FitAnchor::kCenter:
      return last / 2;
    case FitAnchor::kEnd:
      return last;
    case FitAnchor::kOffset:
      break;
  }
  return std::clamp(axis.offset, 0, last);
}

detail::FitSquare detail::SquareFor(TargetDisplay targetDisplay) {
  return {FitSizeFor(targetDisplay), kPreviewSize};
}

Status FitPicture(Image& picture, TargetDisplay targetDisplay, const FitPlacement& placement,
                  const std::atomic<bool>& cancel, FitInfo* info) {
  return detail::FitPictureTo(picture, detail::SquareFor(targetDisplay), placement, cancel, info);
}

Status detail::FitPictureTo(Image& picture, const FitSquare& square, const FitPlacement& placement,
                            const std::atomic<bool>& cancel, FitInfo* info) {
  const Status cancelled = Status::Fail(StatusKind::kCancelled, "cancelled");
  const int side = square.side;
  FitInfo done;
  if (!picture.IsValid() || picture.width() == side || picture.height() == side) {
    if (info) *info = done;
    return Status::Ok();
  }
  done.fitted = true;
  done.picture = PictureSize{picture.width(), picture.height()};
  const int fitSize = square.fitSize;
  done.cover = CoveringSize(picture.width(), picture.height(), fitSize);
  if (done.cover != PictureSize{picture.width(), picture.height()}) {
    if (Status s = ImageResample(picture, done.cover.width, done.cover.height); !s) {
      // Only memory running out stops the fit. A picture too thin to cover the square (its
      // covering size cannot be stored, or not even counted) keeps its size; the crops and
      // the border below still bring it to the square.
      if (s.kind() == StatusKind::kOutOfMemory) return s;
    }
  }
  if (info) *info = done;
  if (cancel) return cancelled;
  // The crops work on what the picture now is: the covering size, or a too thin picture's
  // own.
  done.offsetX = ResolveFitOffset(placement.x, picture.width(), fitSize);
  done.offsetY = ResolveFitOffset(placement.y, picture.height(), fitSize);
  if (info) *info = done;
  if (picture.width() > side || done.offsetX > 0) {
    if (Status s = ImageCrop(picture, done.offsetX, 0,
                             std::min(done.offsetX + side, picture.width()), picture.height());
        !s)
      return s;
  }
  if (cancel) return cancelled;
  if (picture.height() > side || done.offsetY > 0) {
    if (Status s = ImageCrop(picture, 0, done.offsetY, picture.width(),
                             std::min(done.offsetY + side, picture.height()));
        !s)
      return s;
  }
  if (cancel) return cancelled;
  const int addColumns = side - picture.width();
  const int addRows = side - picture.height();
  if (addColumns > 0 || addRows > 0) {
    return ImageExpand(picture, 0, 0, std::max(addColumns, 0), std::max(addRows, 0), kWhite);
  }
  return Status::Ok();
}

namespace {

// A load-and-fit given how to decode into a sink.
template <typename DecodeFn>
Status LoadFitted(const DecodeFn& decode, const detail::FitSquare& square,
                  const FitPlacement& placement, Image& fitted, const std::atomic<bool>& cancel,
                  FitInfo* info, const FittedEarly& onFitted) {
  StreamingFit sink(square, placement, cancel, onFitted);
  std::string damage;
  if (Status s = decode(sink, damage); !s) return s;
  if (Status s = sink.Finish(fitted, info); !s) return s;
  if (info) info->damage = std::move(damage);
  return Status::Ok();
}

}  // namespace

Status detail::LoadFittedPictureFromMemoryTo(std::span<const uint8_t> bytes,
                                             const FitSquare& square, const FitPlacement& placement,
                                             Image& fitted, const std::atomic<bool>& cancel,
                                             FitInfo* info, uint64_t maxPixels,
                                             const FittedEarly& onFitted) {
  DecodeLimits limits;
  limits.maxPixels = maxPixels;
  limits.applyOrientation = !placement.storedOrientation;
  return LoadFitted(
      [bytes, &limits](RowSink& sink, std::string& damage) {
        return DecodePicture(bytes, sink, limits, &damage);
      },
      square, placement, fitted, cancel, info, onFitted);
}

Status LoadFittedPictureFromMemory(std::span<const uint8_t> bytes, TargetDisplay targetDisplay,
                                   const FitPlacement& placement, Image& fitted,
                                   const std::atomic<bool>& cancel, FitInfo* info,
                                   uint64_t maxPixels, const FittedEarly& onFitted) {
  return detail::LoadFittedPictureFromMemoryTo(bytes, detail::SquareFor(targetDisplay), placement,
                                               fitted, cancel, info, maxPixels, onFitted);
}

Status LoadFittedPicture(const std::string& path, TargetDisplay targetDisplay,
                         const FitPlacement& placement, Image& fitted,
                         const std::atomic<bool>& cancel, FitInfo* info) {
  return LoadFittedPictureEarly(path, targetDisplay, placement, fitted, cancel, info, nullptr);
}

Status LoadFittedPictureEarly(const std::string& path, TargetDisplay targetDisplay,
                              const FitPlacement& placement, Image& fitted,
                              const std::atomic<bool>& cancel, FitInfo* info,
                              const FittedEarly& onFitted) {
  DecodeLimits limits;
  limits.applyOrientation = !placement.storedOrientation;
  return LoadFitted(
      [&path, &limits](RowSink& sink, std::string& damage) {
        return DecodePictureFile(path, sink, &damage, limits);
      },
      detail::SquareFor(targetDisplay), placement, fitted, cancel, info, onFitted);
}

}  // namespace pictavo
