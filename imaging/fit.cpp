#include "imaging/fit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "base/file_util.h"
#include "imaging/decoders.h"
#include "imaging/image_io.h"
#include "imaging/resample_detail.h"
#include "imaging/row_sink.h"
#include "imaging/transform.h"

namespace pictavo {
namespace {

constexpr Rgb kWhite{255, 255, 255};

// The fit as the rows of the picture arrive: each kept row of the covering size is
// computed as soon as its four source rows are in, from a ring of the last four rows, into
// the 480x480 result. The result is the same as FitPicture on the whole picture: the same
// taps, the same sums, the white border as ImageExpand lays it. Pictures the fit leaves
// alone or cannot resample (see Begin) are declined and take the whole-picture path.
class StreamingFit final : public RowSink {
 public:
  StreamingFit(int32_t targetDisplay, const FitPlacement& placement,
               const std::atomic<bool>& cancel, const FittedEarly& onFitted)
      : fitSize_(FitSizeFor(targetDisplay)),
        placement_(placement),
        cancel_(cancel),
        onFitted_(onFitted) {}

  bool Begin(PictureHeader& header, RowPlan& plan) override {
    const int width = header.width;
    const int height = header.height;
    if (width == kPreviewSize || height == kPreviewSize) return false;  // not fitted at all
    const PictureSize cover = CoveringSize(width, height, fitSize_);
    // No resample (already the fit size), or one that cannot store its covering size and
    // leaves the picture as it is: the whole picture path does those.
    if (cover == PictureSize{width, height}) return false;
    if (cover.width < 1 || cover.height < 1 ||
        !Image::StorageFits(cover.width, cover.height, header.bitsPerPixel)) {
      return false;
    }
    info_.fitted = true;
    info_.picture = PictureSize{width, height};
    info_.cover = cover;
    info_.offsetX = ResolveFitOffset(placement_.x, cover.width, fitSize_);
    info_.offsetY = ResolveFitOffset(placement_.y, cover.height, fitSize_);
    keptWidth_ = std::min(cover.width - info_.offsetX, kPreviewSize);
    keptHeight_ = std::min(cover.height - info_.offsetY, kPreviewSize);
    width_ = width;
    height_ = height;
    bpp_ = header.bitsPerPixel;
    const float xs = detail::ResampleScale(width, cover.width);
    const float ys = detail::ResampleScale(height, cover.height);
    try {
      columns_.resize(static_cast<size_t>(keptWidth_));
      rowTaps_.resize(static_cast<size_t>(keptHeight_));
      palette_ = std::move(header.palette);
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
    if (!result.Create(kPreviewSize, kPreviewSize, bpp_)) return false;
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
    if (keptWidth_ < kPreviewSize || keptHeight_ < kPreviewSize)
      detail::FillWithColour(result, kWhite);
    result.transparentIndex = header.transparentIndex;
    result.paletteOpacity = header.paletteOpacity;
    // The crop and the border both reset the resolution; a covering size of exactly
    // 480x480 is neither cropped nor bordered and keeps the picture's.
    const bool cropped = cover.width > kPreviewSize || cover.height > kPreviewSize ||
                         info_.offsetX > 0 || info_.offsetY > 0;
    const bool bordered = keptWidth_ < kPreviewSize || keptHeight_ < kPreviewSize;
    if (!cropped && !bordered) {
      result.dpiX = header.dpiX;
      result.dpiY = header.dpiY;
    }
    result_ = std::move(result);
    return true;
  }

  uint8_t* RowBuffer(int y) override {
    return ring_.data() + static_cast<size_t>(y % kRing) * stride_;
  }

  bool RowDone(int y) override {
    if (cancel_) return false;
    // Every kept row whose lowest source row (the last to arrive) is in.
    while (next_ < keptHeight_) {
      const detail::Taps& rows = rowTaps_[static_cast<size_t>(next_)];
      if (FromTop(rows.index[0]) > y) break;
      const uint8_t* sourceRows[4];
      for (int m = 0; m < 4; ++m) sourceRows[m] = RowBuffer(FromTop(rows.index[m]));
      detail::ResampleRow(sourceRows, width_, bpp_, palette_, rows, columns_.data(), keptWidth_,
                          result_, kPreviewSize - 1 - next_);
      ++next_;
    }
    return true;
  }

  // A shrinking fit reads only four rows around each kept row's position; the rows in
  // between are not needed.
  int NextRow(int y) const override {
    if (next_ >= keptHeight_) return y;
    return std::max(y, FromTop(rowTaps_[static_cast<size_t>(next_)].index[3]));
  }

  void RowsComplete() override {
    if (!onFitted_ || !Complete() || cancel_) return;
    // Handed over as a copy, so that the load keeps its own result to give back.
    std::shared_ptr<const Image> copy;
    try {
      copy = std::make_shared<const Image>(result_);
    } catch (const std::bad_alloc&) {
      return;  // then the receiver takes the result when the load ends
    }
    onFitted_(std::move(copy), info_);
  }

  // Whether every kept row was made (a decoder that ran out of rows leaves some).
  bool Complete() const { return result_.IsValid() && next_ == keptHeight_; }
  Image& result() { return result_; }
  const FitInfo& info() const { return info_; }

 private:
  // A kept row's four source rows lie within four consecutive rows.
  static constexpr int kRing = 4;

  int FromTop(int fromBottom) const { return height_ - 1 - fromBottom; }

  const int fitSize_;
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
};

// A picture file's bytes, read straight into storage that comes from the kernel (in huge
// pages for a large file) rather than grown through a copy. Anything unusual (an error, a
// file that is not regular or whose size changes while read) returns false, and the caller
// then reads through ReadWholeFile, whose reasons the loaders give.
using FileBytes = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

bool ReadRegularFile(const std::string& path, FileBytes& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            static_cast<uint64_t>(st.st_size) <= kMaxReadBytes;
  const size_t size = ok ? static_cast<size_t>(st.st_size) : 0;
  if (ok) {
    try {
      bytes.resize(size + 1);  // one more, to see a file that grew
    } catch (const std::exception&) {
      ok = false;
    }
  }
  size_t got = 0;
  while (ok) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    got += static_cast<size_t>(n);
    if (got > size) ok = false;
  }
  ::close(fd);
  if (!ok || got != size) return false;
  bytes.resize(size);
  return true;
}

}  // namespace

int FitSizeFor(int32_t targetDisplay) { return targetDisplay == 1 ? kFitSizeTE : kFitSizeT3; }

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

bool FitPicture(Image& picture, int32_t targetDisplay, const FitPlacement& placement,
                const std::atomic<bool>& cancel, FitInfo* info) {
  FitInfo done;
  if (!picture.IsValid() || picture.width() == kPreviewSize || picture.height() == kPreviewSize) {
    if (info) *info = done;
    return true;
  }
  done.fitted = true;
  done.picture = PictureSize{picture.width(), picture.height()};
  const int fitSize = FitSizeFor(targetDisplay);
  done.cover = CoveringSize(picture.width(), picture.height(), fitSize);
  if (done.cover != PictureSize{picture.width(), picture.height()}) {
    if (!ImageResample(picture, done.cover.width, done.cover.height)) {
      // A picture too thin to cover the square (its covering size cannot be stored) keeps
      // its size; the crops and the border below still bring it to the square.
    }
  }
  if (info) *info = done;
  if (cancel) return false;
  // The crops work on what the picture now is, which is the covering size unless the
  // resample could not get memory.
  done.offsetX = ResolveFitOffset(placement.x, picture.width(), fitSize);
  done.offsetY = ResolveFitOffset(placement.y, picture.height(), fitSize);
  if (info) *info = done;
  if (picture.width() > kPreviewSize || done.offsetX > 0) {
    if (!ImageCrop(picture, done.offsetX, 0, std::min(done.offsetX + kPreviewSize, picture.width()),
                   picture.height())) {
      // Out of memory: the picture stays wider than the square and is previewed squeezed.
    }
  }
  if (cancel) return false;
  if (picture.height() > kPreviewSize || done.offsetY > 0) {
    if (!ImageCrop(picture, 0, done.offsetY, picture.width(),
                   std::min(done.offsetY + kPreviewSize, picture.height()))) {
      // As above.
    }
  }
  if (cancel) return false;
  const int addColumns = kPreviewSize - picture.width();
  const int addRows = kPreviewSize - picture.height();
  if (addColumns > 0 || addRows > 0) {
    if (!ImageExpand(picture, 0, 0, std::max(addColumns, 0), std::max(addRows, 0), kWhite)) {
      // Out of memory: the picture keeps its size.
    }
  }
  return true;
}

namespace {

// A load-and-fit given how to decode: into the sink, or whole when it declines.
template <typename DecodeFn>
Status LoadFitted(const DecodeFn& decode, int32_t targetDisplay, const FitPlacement& placement,
                  Image& fitted, const std::atomic<bool>& cancel, FitInfo* info,
                  const FittedEarly& onFitted) {
  StreamingFit sink(targetDisplay, placement, cancel, onFitted);
  Image whole;
  bool streamed = false;
  if (Status s = decode(sink, whole, streamed); !s) return s;
  // A picture decoded whole (its format cannot give rows in order) is fitted from its
  // rows all the same, so that only the kept part is computed: a thin picture's covering
  // size can be hundreds of megapixels. What the fit declines is fitted whole.
  if (!streamed && !EmitImageRows(whole, sink)) {
    if (cancel || !FitPicture(whole, targetDisplay, placement, cancel, info)) {
      return Status::Fail(StatusKind::kCancelled, "cancelled");
    }
    fitted = std::move(whole);
    return Status::Ok();
  }
  if (info) *info = sink.info();
  if (cancel) return Status::Fail(StatusKind::kCancelled, "cancelled");
  fitted = std::move(sink.result());
  return Status::Ok();
}

// A regular file that starts as a JPEG does: only the JPEG decoder can take it (the other
// formats' signatures differ, and its first four bytes are no BMP header size), so it is
// decoded straight from the file in small pieces instead of from a copy of the whole file.
// Returns false, with nothing done, for any other file.
bool LoadFittedJpegFile(const std::string& path, int32_t targetDisplay,
                        const FitPlacement& placement, Image& fitted,
                        const std::atomic<bool>& cancel, FitInfo* info, const FittedEarly& onFitted,
                        Status& loaded) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  uint8_t magic[3] = {};
  const bool jpeg = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 3 &&
                    static_cast<uint64_t>(st.st_size) <= kMaxReadBytes &&
                    ::pread(fd, magic, sizeof magic, 0) == 3 && magic[0] == 0xFF &&
                    magic[1] == 0xD8 && magic[2] == 0xFF;
  if (jpeg) {
    const auto size = static_cast<uint64_t>(st.st_size);
    std::string damage;
    loaded = LoadFitted(
        [fd, size, &damage](StreamingFit& sink, Image& whole, bool& streamed) {
          return DecodeJpegFile(fd, size, whole, DecodeLimits{}, &sink, &streamed, &damage);
        },
        targetDisplay, placement, fitted, cancel, info, onFitted);
    if (loaded && info) info->damage = std::move(damage);
  }
  ::close(fd);
  return jpeg;
}

}  // namespace

Status LoadFittedPictureFromMemory(std::span<const uint8_t> bytes, int32_t targetDisplay,
                                   const FitPlacement& placement, Image& fitted,
                                   const std::atomic<bool>& cancel, FitInfo* info,
                                   uint64_t maxPixels, const FittedEarly& onFitted) {
  DecodeLimits limits;
  limits.maxPixels = maxPixels;
  std::string damage;
  Status loaded = LoadFitted(
      [bytes, &limits, &damage](StreamingFit& sink, Image& whole, bool& streamed) {
        return DecodeToSink(bytes, limits, &sink, whole, streamed, &damage);
      },
      targetDisplay, placement, fitted, cancel, info, onFitted);
  if (loaded && info) info->damage = std::move(damage);
  return loaded;
}

Status LoadFittedPicture(const std::string& path, int32_t targetDisplay,
                         const FitPlacement& placement, Image& fitted,
                         const std::atomic<bool>& cancel, FitInfo* info) {
  return LoadFittedPictureEarly(path, targetDisplay, placement, fitted, cancel, info, nullptr);
}

Status LoadFittedPictureEarly(const std::string& path, int32_t targetDisplay,
                              const FitPlacement& placement, Image& fitted,
                              const std::atomic<bool>& cancel, FitInfo* info,
                              const FittedEarly& onFitted) {
  Status loaded = Status::Ok();
  if (!LoadFittedJpegFile(path, targetDisplay, placement, fitted, cancel, info, onFitted, loaded)) {
    FileBytes direct;
    std::vector<uint8_t> read;
    std::span<const uint8_t> bytes;
    if (ReadRegularFile(path, direct)) {
      bytes = direct;
    } else {
      loaded = ReadWholeFile(path, read);
      bytes = read;
    }
    if (!loaded) return loaded;
    loaded = LoadFittedPictureFromMemory(bytes, targetDisplay, placement, fitted, cancel, info,
                                         std::numeric_limits<uint64_t>::max(), onFitted);
  }
  if (!loaded && loaded.kind() != StatusKind::kCancelled) loaded = loaded.WithPrefix(path + ": ");
  return loaded;
}

}  // namespace pictavo
