// The preparation pipeline: fit the loaded picture to 480x480 once, then adjust, reduce to
// the Palm palette and mask.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"
#include "imaging/image.h"
#include "imaging/prepare/fit.h"

namespace pictavo {

constexpr int kSliderMin = 1;
constexpr int kSliderMax = 41;
constexpr int kSliderStart = 21;

struct AdjustmentSettings {
  float gamma = 0.0f;
  int32_t brightness = 0;
  int32_t contrast = 0;
  bool mask = false;
  TargetDisplay targetDisplay = TargetDisplay::kBoth;
};

// Slider position (1..41) to setting, exactly as the window computes them.
float GammaFromPosition(int position);
int32_t BrightnessFromPosition(int position);
int32_t ContrastFromPosition(int position);

// The values the sliders give, from position 1 to 41: the range the brightness and
// contrast formulas are made for (beyond it contrast turns the picture over).
constexpr int32_t kBrightnessMin = -248;
constexpr int32_t kBrightnessMax = 249;
constexpr int32_t kContrastMin = -97;
constexpr int32_t kContrastMax = 98;

// Fits `source` in place (only when neither side is 480), then builds the prepared picture
// from it. The prepared picture is built aside and moved into `prepared` whole at the end,
// so a reader never meets a half-made one. A set cancel flag stops at the next check and
// gives kCancelled, both pictures as they were at that check. Without memory for the fit,
// the copy or for reducing a 24-bit picture there is no prepared picture: `prepared` is then empty
// and the failure says why. A picture of fewer than 8 bits keeps its depth and palette.
// The prepared picture holds exactly the pixels the database gets: the handheld draws the
// background without transparency, so it has no transparent index and no palette opacity.
// The fit and the reduction may each use a side thread for the length of the call (see
// FitPicture and ImageReduceToPalette).
Status PreparePicture(Image& source, Image& prepared, const AdjustmentSettings& settings,
                      const std::atomic<bool>& cancel);

struct LoadAndPrepareResult {
  Status load = Status::Ok();     // LoadFittedPicture's; when it failed, nothing changed
  Status prepare = Status::Ok();  // PreparePicture's, when the load succeeded
};

// LoadFittedPicture (with the settings' target display) and then PreparePicture, with the
// same results, but the preparation starts as soon as the fitted picture is complete: a
// picture whose lower part the fit does not need (a portrait photo) is prepared here while
// another thread still reads and checks the rest of its file. `info->damage` tells of a
// file that was only partly readable, as LoadFittedPicture's does. Threads: the load runs on
// a side thread (see run_beside.h) while this one waits for the fitted picture and prepares
// it; where no thread can be had, the load and then the preparation run here. The load, the
// fit and the reduction may use side threads of their own.
LoadAndPrepareResult LoadAndPreparePicture(const std::string& path,
                                           const AdjustmentSettings& settings,
                                           const FitPlacement& placement, Image& fitted,
                                           Image& prepared, const std::atomic<bool>& cancel,
                                           FitInfo* info = nullptr);
// The same from the picture file's bytes (LoadFittedPictureFromMemory, without a limit on
// its pixels), with the same threads.
LoadAndPrepareResult LoadAndPreparePictureFromMemory(std::span<const uint8_t> bytes,
                                                     const AdjustmentSettings& settings,
                                                     const FitPlacement& placement, Image& fitted,
                                                     Image& prepared,
                                                     const std::atomic<bool>& cancel,
                                                     FitInfo* info = nullptr);

}  // namespace pictavo
