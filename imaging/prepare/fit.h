// Fitting a loaded picture to the preview square: scaled to cover the fit size (320 for
// TE, 480 otherwise), 480 columns and rows kept, white added at the right and bottom. The
// fit runs only when neither side of the picture is exactly 480.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>

#include "base/status.h"
#include "imaging/image.h"
#include "imaging/prepare/target_display.h"

namespace pictavo {

// The side of the fitted (and prepared) square: the 480 columns and rows kept.
constexpr int kPreviewSize = 480;
constexpr int kFitSizeT3 = 480;
constexpr int kFitSizeTE = 320;

// 320 for the TE, 480 for every other target (a stored number outside the three too).
int FitSizeFor(TargetDisplay targetDisplay);

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The size a width x height picture is resampled to so that it covers a fitSize square
// (the picture's own size when it already is fitSize x fitSize).
PictureSize CoveringSize(int width, int height, int fitSize);

// Where the kept columns (or rows) of a covering side longer than the fit size start: the
// handheld shows fit-size of them from there (the 480 kept run on, white past the covering
// size's edge).
enum class FitAnchor : uint8_t {
  kOffset,  // `offset` pixels from the left (top) edge of the covering size
  kCenter,  // the middle, rounding toward the left (top)
  kEnd,     // the right (bottom) part
};
struct FitAxis {
  FitAnchor anchor = FitAnchor::kOffset;
  int offset = 0;
  friend bool operator==(const FitAxis&, const FitAxis&) = default;
};
// The default keeps the left and top part of the picture as a viewer shows it: a JPEG
// turned upright as its EXIF orientation says, unless `storedOrientation` asks for the
// pixels as the file stores them.
struct FitPlacement {
  FitAxis x;
  FitAxis y;
  bool storedOrientation = false;
  friend bool operator==(const FitPlacement&, const FitPlacement&) = default;
};

// The first kept pixel along a side of `side` pixels: 0..side-fitSize, clamped; 0 when the
// side is not longer than the fit size. For the TE (fit size 320) that chooses which 320
// columns or rows its screen shows.
int ResolveFitOffset(const FitAxis& axis, int side, int fitSize);

// What a fit did, for a front end that lets the user move the kept part.
struct FitInfo {
  bool fitted = false;  // false when a side was already 480 and nothing was changed
  PictureSize picture;  // the loaded picture's size
  PictureSize cover;    // the covering size the picture was resampled to
  int offsetX = 0;      // kept columns start here in the covering size
  int offsetY = 0;      // kept rows start here, counted from the top
  // Set by the loads only (never by FitPicture): empty when the whole file was read;
  // otherwise the file is damaged (cut short or corrupt) and the picture holds what could
  // be decoded, the rest filled in by the decoder. The text says what in a few words, e.g.
  // "the file ends early"; the load itself still succeeds.
  std::string damage;
  bool partlyReadable() const { return !damage.empty(); }
};

// The fit on a whole picture, in place. Fails with kCancelled when a cancel check stopped
// it (the picture is then as it was at that check), and with kOutOfMemory when a step
// cannot get memory (the picture is then part fitted: not for showing). A picture too thin
// for its covering size to be stored keeps its size, and the crops and the border still
// bring it to the square. The resample may use a side thread (see ImageResample).
Status FitPicture(Image& picture, TargetDisplay targetDisplay, const FitPlacement& placement,
                  const std::atomic<bool>& cancel, FitInfo* info = nullptr);

// Loads the picture at `path` and fits it in one go, the same picture as ImageLoad then
// FitPicture. Decoders that can hand over rows as they decode (JPEG) are fitted as the rows
// arrive, keeping only a few rows and stopping once the kept part is made (a JPEG its EXIF
// orientation turns, other than mirrored, holds the part of its stored pixels the kept part
// needs until they are decoded); other pictures are loaded whole and fitted. On failure
// `fitted` keeps what it held and the reason is the loader's, with the same reasons as
// ImageLoad (a cancelled load fails too), or FitPicture's when the fit runs out of memory. A
// damaged file that still decodes loads, and `info->damage` says so (see FitInfo). Threads: while
// the rows of a JPEG are fitted, a side thread may read and check the rest of its file; a picture
// fitted whole goes through FitPicture, and its side thread.
Status LoadFittedPicture(const std::string& path, TargetDisplay targetDisplay,
                         const FitPlacement& placement, Image& fitted,
                         const std::atomic<bool>& cancel, FitInfo* info = nullptr);

// Called with the fitted picture as soon as it is complete, which for a picture whose
// lower part the fit does not read is before the rest of the file is read and checked;
// the load's status still decides whether the picture counts. The picture is the load's
// result as a copy of its own that nothing changes: the receiver may keep it and read it on
// any thread while the load goes on. The info given here never tells of damage: that is
// known only when the load ends.
using FittedEarly = std::function<void(std::shared_ptr<const Image> fitted, const FitInfo& info)>;

// LoadFittedPicture, calling `onFitted` (on this thread) when the fitted picture is
// complete, if it is complete before the load ends (and there is memory for its copy).
Status LoadFittedPictureEarly(const std::string& path, TargetDisplay targetDisplay,
                              const FitPlacement& placement, Image& fitted,
                              const std::atomic<bool>& cancel, FitInfo* info,
                              const FittedEarly& onFitted);

// The same from bytes in memory; pictures of more than `maxPixels` pixels are refused as
// ImageLoadFromMemory with that limit refuses them. The same threads as LoadFittedPicture.
Status LoadFittedPictureFromMemory(std::span<const uint8_t> bytes, TargetDisplay targetDisplay,
                                   const FitPlacement& placement, Image& fitted,
                                   const std::atomic<bool>& cancel, FitInfo* info = nullptr,
                                   uint64_t maxPixels = std::numeric_limits<uint64_t>::max(),
                                   const FittedEarly& onFitted = nullptr);

}  // namespace pictavo
