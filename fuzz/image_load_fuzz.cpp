// Feeds arbitrary bytes to the picture loader. A bad input must fail cleanly; a good one
// must give a picture whose every byte can be read (sanitizers see uninitialised or
// out-of-bounds reads). The one-pass load and fit must then agree with the load followed
// by the fit: the same failure, or the same picture to the bit.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "imaging/fit.h"
#include "imaging/image_io.h"

namespace {
// Enough for any real test picture; keeps a tiny file from asking for gigabytes.
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;
// The whole-picture fit resamples to the covering size; thin pictures cover the square
// with hundreds of megapixels, more than a fuzz run should make.
constexpr int64_t kMaxCoverPixels = int64_t{1} << 24;

bool Same(const pictavo::Image& a, const pictavo::Image& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.bitsPerPixel() != b.bitsPerPixel() ||
      a.transparentIndex != b.transparentIndex || a.paletteOpacity != b.paletteOpacity ||
      a.dpiX != b.dpiX || a.dpiY != b.dpiY)
    return false;
  const auto pa = a.palette();
  const auto pb = b.palette();
  if (pa.size() != pb.size()) return false;
  for (size_t i = 0; i < pa.size(); ++i)
    if (!(pa[i] == pb[i])) return false;
  const auto xa = a.Pixels();
  const auto xb = b.Pixels();
  for (size_t i = 0; i < xa.size(); ++i)
    if (xa[i] != xb[i]) return false;
  return true;
}

[[noreturn]] void Disagree(const char* what) {
  std::fprintf(stderr, "load-and-fit differs from load then fit: %s\n", what);
  std::abort();
}

void CheckLoadAndFit(std::span<const uint8_t> bytes, const pictavo::Status& loaded,
                     const pictavo::Image& whole) {
  using namespace pictavo;
  const std::atomic<bool> cancel{false};
  // The last byte picks the target and the kept part, so the corpus covers them all.
  const uint8_t pick = bytes.empty() ? 0 : bytes.back();
  const int32_t target = pick & 1;
  FitPlacement placement;
  placement.x = FitAxis{static_cast<FitAnchor>((pick >> 1) % 3), (pick >> 3) * 7};
  placement.y = FitAxis{static_cast<FitAnchor>((pick >> 5) % 3), (pick >> 3) * 5};
  if (loaded) {
    const PictureSize cover = CoveringSize(whole.width(), whole.height(), FitSizeFor(target));
    if (int64_t{cover.width} * cover.height > kMaxCoverPixels) return;
  }
  Image fitted;
  const Status streamed =
      LoadFittedPictureFromMemory(bytes, target, placement, fitted, cancel, nullptr, kMaxPixels);
  if (streamed.kind() == StatusKind::kInternal) std::abort();
  if (loaded.ok() != streamed.ok()) Disagree("one failed, the other did not");
  if (!loaded) {
    if (loaded.kind() != streamed.kind() || loaded.reason() != streamed.reason())
      Disagree("different reasons");
    return;
  }
  Image expected = whole;
  if (!FitPicture(expected, target, placement, cancel)) Disagree("fit cancelled");
  if (!Same(expected, fitted)) Disagree("different pictures");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  pictavo::Image image;
  const pictavo::Status loaded = pictavo::ImageLoadFromMemory(image, bytes, kMaxPixels);
  // No input may reach a broken promise inside the program.
  if (loaded.kind() == pictavo::StatusKind::kInternal) std::abort();
  CheckLoadAndFit(bytes, loaded, image);
  if (!loaded) return 0;
  unsigned sum = 0;
  for (uint8_t b : image.Pixels()) sum += b;
  for (const pictavo::PaletteEntry& e : image.palette())
    sum += static_cast<unsigned>(e.red + e.green + e.blue + e.reserved);
  volatile unsigned sink = sum;
  (void)sink;
  return 0;
}
