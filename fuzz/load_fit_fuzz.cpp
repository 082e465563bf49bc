// The one-pass load-and-fit against the load followed by the fit, over arbitrary bytes:
// the same failure (kind and reason), or the same picture to the bit and the same FitInfo.
// Both fit to a small square instead of the preview's, so the same code paths (rows
// handed over or the whole picture, the kept part moved, crop, border, passed-over rows)
// run on few pixels.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "decode_fuzz_common.h"
#include "imaging/decode/image_load.h"
#include "imaging/prepare/fit.h"
#include "imaging/prepare/fit_detail.h"

namespace {

// The preview's proportions on a 24 square: covering it (as T3 does 480), and covering
// two thirds of it (as TE does 320 of 480), where the kept part runs past the covering size.
constexpr pictavo::detail::FitSquare kSquares[] = {{24, 24}, {16, 24}};
// Both paths refuse a larger picture alike (compared as failures); the fit's paths depend
// on how a picture compares with the square, not on its size, so small ones reach them all
// and each input costs two decodes of at most this many pixels.
constexpr uint64_t kMaxPixels = uint64_t{1} << 16;
// The whole-picture fit resamples to the covering size; a thin picture covers even the
// small square with many pixels, more than one input should cost (a 65536-pixel cover
// still takes a picture 100 times wider than high through both paths).
constexpr int64_t kMaxCoverPixels = int64_t{1} << 16;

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
  if (xa.size() != xb.size()) return false;
  for (size_t i = 0; i < xa.size(); ++i)
    if (xa[i] != xb[i]) return false;
  return true;
}

bool Same(const pictavo::FitInfo& a, const pictavo::FitInfo& b) {
  return a.fitted == b.fitted && a.cover == b.cover && a.offsetX == b.offsetX &&
         a.offsetY == b.offsetY;
}

[[noreturn]] void Disagree(const char* what) {
  std::fprintf(stderr, "load-and-fit differs from load then fit: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo;
  const std::span<const uint8_t> bytes(data, size);
  Image whole;
  const Status loaded = ImageLoadFromMemory(whole, bytes, kMaxPixels);
  if (loaded.kind() == StatusKind::kInternal) std::abort();

  // The last byte picks the square and the kept part, so the corpus covers them all.
  const uint8_t pick = bytes.empty() ? 0 : bytes.back();
  const detail::FitSquare& square = kSquares[pick & 1];
  FitPlacement placement;
  placement.x = FitAxis{static_cast<FitAnchor>((pick >> 1) % 3), pick >> 3};
  placement.y = FitAxis{static_cast<FitAnchor>((pick >> 5) % 3), (pick >> 3) / 2};
  if (loaded) {
    const PictureSize cover = CoveringSize(whole.width(), whole.height(), square.fitSize);
    if (int64_t{cover.width} * cover.height > kMaxCoverPixels) return 0;
  }

  const std::atomic<bool> cancel{false};
  Image fitted;
  FitInfo streamedInfo;
  const Status streamed = detail::LoadFittedPictureFromMemoryTo(bytes, square, placement, fitted,
                                                                cancel, &streamedInfo, kMaxPixels);
  if (streamed.kind() == StatusKind::kInternal) std::abort();
  if (loaded.ok() != streamed.ok()) Disagree("one failed, the other did not");
  if (!loaded) {
    if (loaded.kind() != streamed.kind() || loaded.reason() != streamed.reason())
      Disagree("different reasons");
    return 0;
  }
  FitInfo expectedInfo;
  if (!detail::FitPictureTo(whole, square, placement, cancel, &expectedInfo))
    Disagree("the fit failed");
  if (!Same(whole, fitted)) Disagree("different pictures");
  if (!Same(expectedInfo, streamedInfo)) Disagree("different fit info");
  fuzz::Touch(fitted);
  return 0;
}
