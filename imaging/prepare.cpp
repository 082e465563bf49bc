// The preparation pipeline: fit once, then copy, gamma, brightness/contrast, reduction to
// the Palm palette and the mask of the areas the agenda view covers.
#include "imaging/prepare.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "imaging/adjust_detail.h"
#include "imaging/fit.h"
#include "imaging/palm_palette.h"
#include "imaging/transform.h"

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

void DrawMask(Image& image, int32_t targetDisplay) {
  if (targetDisplay == kTargetTE) {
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

Status PreparePicture(Image& source, Image& prepared, const AdjustmentSettings& settings,
                      const std::atomic<bool>& cancel) {
  const Status cancelled = Status::Fail(StatusKind::kCancelled, "cancelled");
  if (!source.IsValid()) {
    return Status::Fail(StatusKind::kInvalidArgument, "there is no picture to prepare");
  }
  if (!FitPicture(source, settings.targetDisplay, FitPlacement{}, cancel)) return cancelled;
  if (cancel) return cancelled;

  // Built aside and handed over whole at the end, so no reader meets a half-made picture.
  Image work;
  try {
    work = source;
  } catch (const std::bad_alloc&) {
    // Without room for the copy there is no prepared picture, as with a failed reduction.
    prepared.Clear();
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  // Gamma, then brightness and contrast: one pass with the two tables composed gives the
  // same bytes as two passes.
  const detail::Table gamma = detail::GammaTable(settings.gamma);
  const detail::Table brightnessContrast =
      detail::BrightnessContrastTable(settings.brightness, settings.contrast);
  detail::Table both;
  for (size_t i = 0; i < both.size(); ++i) both[i] = brightnessContrast[gamma[i]];
  detail::ApplyTable(work, both);
  if (cancel) return cancelled;
  const bool truecolour = work.bitsPerPixel() == 24;
  Status result = ImageReduceToPalette(work, PalmSystemPalette());
  if (!result && truecolour) {
    // No storage for the reduced picture: there is none to show or generate.
    work.Clear();
  } else {
    // Pictures below 8 bits are not reduced and keep their depth and palette.
    result = Status::Ok();
  }
  if (cancel) return cancelled;
  if (settings.mask) DrawMask(work, settings.targetDisplay);
  prepared = std::move(work);
  return result;
}

LoadAndPrepareResult LoadAndPreparePicture(const std::string& path,
                                           const AdjustmentSettings& settings,
                                           const FitPlacement& placement, Image& fitted,
                                           Image& prepared, const std::atomic<bool>& cancel,
                                           FitInfo* info) {
  // What the loading thread hands over early, and when it is done.
  struct Handover {
    std::mutex mutex;
    std::condition_variable changed;
    bool fittedReady = false;
    bool loadDone = false;
    Image picture;
  } handover;
  Image loaded;
  FitInfo loadedInfo;
  Status loadStatus = Status::Ok();
  const FittedEarly onFitted = [&handover](const Image& picture, const FitInfo&) {
    Image copy;
    try {
      copy = picture;
    } catch (const std::bad_alloc&) {
      return;  // prepared after the load instead
    }
    const std::lock_guard lock(handover.mutex);
    handover.picture = std::move(copy);
    handover.fittedReady = true;
    handover.changed.notify_one();
  };
  auto load = [&] {
    loadStatus = LoadFittedPictureEarly(path, settings.targetDisplay, placement, loaded, cancel,
                                        &loadedInfo, onFitted);
    const std::lock_guard lock(handover.mutex);
    handover.loadDone = true;
    handover.changed.notify_one();
  };
  std::thread loader;
  try {
    loader = std::thread(load);
  } catch (const std::system_error&) {
    load();  // no thread to spare: one after the other
  }

  Image work;
  Status prepareStatus = Status::Ok();
  bool preparedEarly = false;
  {
    std::unique_lock lock(handover.mutex);
    handover.changed.wait(lock, [&] { return handover.fittedReady || handover.loadDone; });
    preparedEarly = handover.fittedReady;
  }
  // The loading thread no longer touches the handed-over picture.
  if (preparedEarly) prepareStatus = PreparePicture(handover.picture, work, settings, cancel);
  if (loader.joinable()) loader.join();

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

}  // namespace pictavo
