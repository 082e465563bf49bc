#include "imaging/fit.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <new>
#include <system_error>
#include <utility>

#include "imaging/image_io.h"
#include "imaging/palette_lookup.h"
#include "imaging/transform.h"

namespace pictavo {
namespace {

constexpr int kSquare = 480;
constexpr Rgb kWhite{255, 255, 255};

}  // namespace

int FitSizeFor(int32_t targetDisplay) { return targetDisplay == 1 ? kFitSizeTE : kFitSizeT3; }

PictureSize CoveringSize(int width, int height, int fitSize) {
  if (width == fitSize && height == fitSize) return {width, height};
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  if (width > height) return {static_cast<int>(std::trunc(fitSize * aspect)), fitSize};
  return {fitSize, static_cast<int>(std::trunc(fitSize / aspect))};
}

int ResolveFitOffset(const FitAxis& axis, int side) {
  const int last = std::max(side - kSquare, 0);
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
  if (!picture.IsValid() || picture.width() == kSquare || picture.height() == kSquare) {
    if (info) *info = done;
    return true;
  }
  done.fitted = true;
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
  done.offsetX = ResolveFitOffset(placement.x, picture.width());
  done.offsetY = ResolveFitOffset(placement.y, picture.height());
  if (info) *info = done;
  if (picture.width() > kSquare) {
    if (!ImageCrop(picture, done.offsetX, 0, done.offsetX + kSquare, picture.height())) {
      // Out of memory: the picture stays wider than the square and is previewed squeezed.
    }
  }
  if (cancel) return false;
  if (picture.height() > kSquare) {
    if (!ImageCrop(picture, 0, done.offsetY, picture.width(), done.offsetY + kSquare)) {
      // As above.
    }
  }
  if (cancel) return false;
  const int addColumns = kSquare - picture.width();
  const int addRows = kSquare - picture.height();
  if (addColumns > 0 || addRows > 0) {
    if (!ImageExpand(picture, 0, 0, std::max(addColumns, 0), std::max(addRows, 0), kWhite)) {
      // Out of memory: the picture keeps its size.
    }
  }
  return true;
}

Status LoadFittedPicture(const std::string& path, int32_t targetDisplay,
                         const FitPlacement& placement, Image& fitted,
                         const std::atomic<bool>& cancel, FitInfo* info) {
  // The Palm palette's lookup takes a few milliseconds to build; it is built on another
  // core while the picture decodes, so the reduction that follows finds it ready. A
  // failure there shows again, and is reported, where the reduction asks for it.
  std::future<void> warm;
  try {
    warm = std::async(std::launch::async, [] {
      try {
        (void)PaletteLookup::ForPalmPalette();
      } catch (const std::bad_alloc&) {
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: the reduction builds it when it needs it.
  }
  Image picture;
  const Status loaded = ImageLoad(picture, path);
  if (warm.valid()) warm.wait();
  if (!loaded) return loaded;
  if (!FitPicture(picture, targetDisplay, placement, cancel, info)) {
    return Status::Fail("cancelled");
  }
  fitted = std::move(picture);
  return Status::Ok();
}

}  // namespace pictavo
