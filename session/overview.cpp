#include "session/overview.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "imaging/decode/decoders.h"
#include "imaging/decode/row_sink.h"
#include "imaging/ops/resample.h"

namespace pictavo {
namespace {

// The overview as rows arrive: each overview pixel is the source pixel at its position
// (nearest), so only one source row is held and a large photo is never decoded whole (a
// JPEG decoder passes over the rows between). Pictures no larger than the overview, and
// those whose rows it cannot get storage for, are loaded whole.
class OverviewSink final : public RowSink {
 public:
  Status Begin(PictureHeader& header, RowPlan& plan) override {
    if (std::max(header.width, header.height) > kOverviewSide && TakeRows(header, plan))
      return Status::Ok();
    declined_ = true;
    return whole_.Begin(header, plan);
  }
  bool Adopt(Image& picture) override {
    declined_ = true;  // decoded whole already: scaled as it is
    return whole_.Adopt(picture);
  }
  uint8_t* RowBuffer(int y) override { return declined_ ? whole_.RowBuffer(y) : row_.Row(0); }
  bool RowDone(int y) override {
    if (declined_) return true;
    for (; next_ < height_ && SourceRow(next_) == y; ++next_) {
      for (int x = 0; x < width_; ++x) {
        const int from = static_cast<int>(static_cast<int64_t>(x) * sourceWidth_ / width_);
        result_.SetPixelColour(x, height_ - 1 - next_, row_.GetPixelColour(from, 0));
      }
    }
    return true;
  }
  int NextRow(int y) const override {
    return !declined_ && next_ < height_ ? std::max(y, SourceRow(next_)) : y;
  }
  bool declined() const { return declined_; }
  Image& result() { return declined_ ? whole_.image() : result_; }

 private:
  bool TakeRows(const PictureHeader& header, RowPlan& plan) {
    const int longest = std::max(header.width, header.height);
    const double scale = static_cast<double>(kOverviewSide) / longest;
    width_ = std::max(1, static_cast<int>(header.width * scale));
    height_ = std::max(1, static_cast<int>(header.height * scale));
    sourceWidth_ = header.width;
    sourceHeight_ = header.height;
    Image row;
    Image result;
    if (!row.Create(header.width, 1, header.bitsPerPixel)) return false;
    if (!result.Create(width_, height_, 24)) return false;
    std::span<PaletteEntry> p = row.MutablePalette();
    std::copy_n(header.palette.begin(), std::min(p.size(), header.palette.size()), p.begin());
    row_ = std::move(row);
    result_ = std::move(result);
    plan.firstColumn = 0;
    plan.endColumn = header.width;
    plan.firstRow = 0;
    plan.endRow = SourceRow(height_ - 1) + 1;
    return true;
  }
  int SourceRow(int j) const {
    return static_cast<int>(static_cast<int64_t>(j) * sourceHeight_ / height_);
  }
  int width_ = 0, height_ = 0, sourceWidth_ = 0, sourceHeight_ = 0;
  int next_ = 0;  // the next overview row to make, from the top
  Image row_;
  Image result_;
  bool declined_ = false;
  ImageSink whole_;
};

// The overview from what the sink took of a decoded picture.
Status FinishOverview(OverviewSink& sink, Image& overview) {
  Image& picture = sink.result();
  // A damaged file that gave fewer rows leaves the rest black: it is only a glimpse. A
  // picture decoded whole is scaled as it is.
  const int longest = std::max(picture.width(), picture.height());
  if (sink.declined() && longest > kOverviewSide) {
    const double scale = static_cast<double>(kOverviewSide) / longest;
    const int width = std::max(1, static_cast<int>(picture.width() * scale));
    const int height = std::max(1, static_cast<int>(picture.height() * scale));
    if (Status r = ImageResample(picture, width, height); !r) return r;
  }
  overview = std::move(picture);
  return Status::Ok();
}

}  // namespace

Status LoadOverview(const std::string& path, Image& overview) {
  OverviewSink sink;
  if (Status s = DecodePictureFile(path, sink); !s) return s;
  return FinishOverview(sink, overview);
}

Status LoadOverviewFromMemory(std::span<const uint8_t> bytes, Image& overview) {
  OverviewSink sink;
  if (Status s = DecodePicture(bytes, sink); !s) return s;
  return FinishOverview(sink, overview);
}

}  // namespace pictavo
