// The preparation pipeline: fit once, then copy, gamma, brightness/contrast, reduction to
// the Palm palette and the mask of the areas the agenda view covers.
#include "imaging/prepare/prepare.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "imaging/ops/draw.h"
#include "imaging/prepare/adjust_detail.h"
#include "imaging/prepare/fit.h"
#include "imaging/prepare/palette_lookup.h"
#include "imaging/prepare/palm_palette.h"
#include "imaging/run_beside.h"

namespace pictavo {
namespace {

constexpr Rgb kWhite{255, 255, 255};

// A run of rows y = first..last, each getting the same horizontal line.
struct MaskBand {
  int first;
  int last;
  int x0;
  int x1;
};

// The agenda view's covered areas, in drawing order. On T3 the bottom 32 rows get a full
// line and then the right-edge line on the same row before the next row.
constexpr MaskBand kMaskTE[] = {{0, 159, 0, 479}, {0, 479, 320, 479}};
constexpr MaskBand kMaskT3[] = {{32, 479, 448, 479}, {0, 159, 320, 479}};

void DrawBand(Image& image, const MaskBand& band) {
  for (int y = band.first; y <= band.last; ++y) {
    ImageDrawLine(image, band.x0, band.x1, y, y, kWhite);
  }
}

void DrawMask(Image& image, TargetDisplay targetDisplay) {
  if (targetDisplay == TargetDisplay::kTE) {
    for (const MaskBand& band : kMaskTE) DrawBand(image, band);
    return;
  }
  for (int y = 0; y <= 31; ++y) {
    ImageDrawLine(image, 0, 479, y, y, kWhite);
    ImageDrawLine(image, 448, 479, y, y, kWhite);
  }
  for (const MaskBand& band : kMaskT3) DrawBand(image, band);
}

}  // namespace

float GammaFromPosition(int position) {
  return static_cast<float>(position * 0.04878048780487805 - 0.02);
}

int32_t BrightnessFromPosition(int position) {
  return -6 - static_cast<int32_t>(std::trunc(255.0 - position * 12.439024390243903));
}

int32_t ContrastFromPosition(int position) {
  return -2 - static_cast<int32_t>(std::trunc(100.0 - position * 4.878048780487805));
}

namespace {

const Status kCancelled = Status::Fail(StatusKind::kCancelled, "cancelled");

// PreparePicture's work after the fit, on a picture the fit leaves as it is.
Status PrepareFitted(const Image& source, Image& prepared, const AdjustmentSettings& settings,
                     const std::atomic<bool>& cancel) {
  if (cancel) return kCancelled;

  // Gamma, then brightness and contrast: one pass with the two tables composed gives the
  // same bytes as two passes.
  const detail::Table gamma = detail::GammaTable(settings.gamma);
  const detail::Table brightnessContrast =
      detail::BrightnessContrastTable(settings.brightness, settings.contrast);
  detail::Table both;
  for (size_t i = 0; i < both.size(); ++i) both[i] = brightnessContrast[gamma[i]];

  // Built aside and handed over whole at the end, so no reader meets a half-made picture.
  Image work;
  if (source.bitsPerPixel() == 24) {
    // Adjusted as the reduction reads the rows: the adjusted 24-bit picture is never kept.
    if (Status s = detail::ReduceThroughTable(source, both, PalmSystemPalette(), work); !s) {
      // No storage for the reduced picture: there is none to show or generate.
      prepared.Clear();
      return s;
    }
  } else {
    try {
      work = source;
    } catch (const std::bad_alloc&) {
      // Without room for the copy there is no prepared picture, as with a failed reduction.
      prepared.Clear();
      return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
    }
    // Pictures below 24 bits are not reduced: they keep their depth, and the tables act
    // on their palette.
    detail::ApplyTable(work, both);
  }
  if (cancel) return kCancelled;
  if (settings.mask) DrawMask(work, settings.targetDisplay);
  // The handheld draws the background without transparency: what shows through a
  // transparent pixel is the colour underneath, and the prepared picture is what it shows.
  work.transparentIndex = kNoTransparentIndex;
  if (work.paletteOpacity) {
    work.paletteOpacity = false;
    for (PaletteEntry& e : work.MutablePalette()) e.reserved = 0;
  }
  prepared = std::move(work);
  return Status::Ok();
}

}  // namespace

Status PreparePicture(Image& source, Image& prepared, const AdjustmentSettings& settings,
                      const std::atomic<bool>& cancel) {
  if (!source.IsValid()) {
    return Status::Fail(StatusKind::kInvalidArgument, "there is no picture to prepare");
  }
  if (Status s = FitPicture(source, settings.targetDisplay, FitPlacement{}, cancel); !s) {
    // Without memory for the fit there is no prepared picture, as without it for the copy.
    if (s.kind() != StatusKind::kCancelled) prepared.Clear();
    return s;
  }
  return PrepareFitted(source, prepared, settings, cancel);
}

namespace {

// The overlapped load and preparation, given how to load: load(loaded, info, onFitted)
// is LoadFittedPictureEarly or its form from memory.
template <typename Load>
LoadAndPrepareResult LoadAndPrepareWith(const Load& load, const AdjustmentSettings& settings,
                                        Image& fitted, Image& prepared,
                                        const std::atomic<bool>& cancel, FitInfo* info) {
  // The load runs on a side thread and hands over a copy of the fitted picture as soon as
  // it is complete; this thread prepares it while the load reads and checks the rest of
  // the file.
  struct Handover {
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<const Image> early;
    bool loadDone = false;
  } handover;
  const FittedEarly onFitted = [&handover](std::shared_ptr<const Image> picture, const FitInfo&) {
    // Only a fitted square is prepared as it is.
    if (picture->width() != kPreviewSize && picture->height() != kPreviewSize) return;
    const std::lock_guard lock(handover.mutex);
    handover.early = std::move(picture);
    handover.changed.notify_all();
  };
  Image loaded;
  FitInfo loadedInfo;
  Status loadStatus = Status::Ok();
  Image work;
  Status prepareStatus = Status::Ok();
  bool preparedEarly = false;
  const FittedEarly none;
  RunBeside(
      [&](bool beside) {
        // In sequence nobody would take the early picture.
        loadStatus = load(loaded, &loadedInfo, beside ? onFitted : none);
        const std::lock_guard lock(handover.mutex);
        handover.loadDone = true;
        handover.changed.notify_all();
      },
      [&](bool beside) {
        // While the side thread decodes, this one builds the palette's lookup, which the
        // reduction would otherwise build first. Without room for it the reduction meets
        // the same failure and reports it.
        if (beside) {
          try {
            (void)PaletteLookup::ForPalmPalette();
          } catch (const std::bad_alloc&) {
          }
        }
        std::shared_ptr<const Image> early;
        {
          std::unique_lock lock(handover.mutex);
          handover.changed.wait(lock, [&] { return handover.early || handover.loadDone; });
          early = handover.early;
        }
        if (early) {
          prepareStatus = PrepareFitted(*early, work, settings, cancel);
          preparedEarly = true;
        }
      });

  LoadAndPrepareResult result;
  if (!loadStatus) {
    result.load = loadStatus;
    return result;
  }
  if (!preparedEarly) prepareStatus = PreparePicture(loaded, work, settings, cancel);
  fitted = std::move(loaded);
  if (info) *info = loadedInfo;
  // As PreparePicture leaves `prepared`: as it was when cancelled, else the result (empty
  // when it failed).
  if (prepareStatus.kind() != StatusKind::kCancelled) prepared = std::move(work);
  result.prepare = prepareStatus;
  return result;
}

}  // namespace

LoadAndPrepareResult LoadAndPreparePicture(const std::string& path,
                                           const AdjustmentSettings& settings,
                                           const FitPlacement& placement, Image& fitted,
                                           Image& prepared, const std::atomic<bool>& cancel,
                                           FitInfo* info) {
  return LoadAndPrepareWith(
      [&](Image& loaded, FitInfo* loadedInfo, const FittedEarly& onFitted) {
        return LoadFittedPictureEarly(path, settings.targetDisplay, placement, loaded, cancel,
                                      loadedInfo, onFitted);
      },
      settings, fitted, prepared, cancel, info);
}

LoadAndPrepareResult LoadAndPreparePictureFromMemory(std::span<const uint8_t> bytes,
                                                     const AdjustmentSettings& settings,
                                                     const FitPlacement& placement, Image& fitted,
                                                     Image& prepared,
                                                     const std::atomic<bool>& cancel,
                                                     FitInfo* info) {
  return LoadAndPrepareWith(
      [&](Image& loaded, FitInfo* loadedInfo, const FittedEarly& onFitted) {
        return LoadFittedPictureFromMemory(bytes, settings.targetDisplay, placement, loaded, cancel,
                                           loadedInfo, std::numeric_limits<uint64_t>::max(),
                                           onFitted);
      },
      settings, fitted, prepared, cancel, info);
}

}  // namespace pictavo
