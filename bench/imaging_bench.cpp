// The costs behind every slider move and every loaded picture:
//   ReduceToPalette/480x480/24bpp       the fast reduction to the Palm palette
//   ReduceToPaletteReference/480x480/24bpp  the same with a full search per pixel (the
//                                        goal: the fast form at least 20x faster)
//   Reprepare/480x480                   copy, gamma, brightness/contrast, reduction and
//                                        mask of a fitted picture (goal: median <= 5 ms)
//   Resample/4000x3000/640x480          the fit's resample of a 12-megapixel picture
// Each verifies its result before timing. Run with --benchmark_repetitions=N (and
// --benchmark_enable_random_interleaving=true, so that all see the same machine load)
// for medians and minima.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imaging/ops/resample.h"
#include "imaging/prepare/palette_lookup.h"
#include "imaging/prepare/palm_palette.h"
#include "imaging/prepare/prepare.h"
#include "imaging/prepare/reduce.h"
#include "tests/support/photo_like.h"

namespace {

using pictavo::Image;

const Image& Photo480() {
  static const Image photo = pictavo::fixtures::MakePhotoLike(480, 480, 1);
  return photo;
}

// Besides mean and median, the fastest repetition: on a machine shared with other work
// the median moves with the load, the minimum much less.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

bool SamePixels(const Image& a, const Image& b) {
  return a.bitsPerPixel() == b.bitsPerPixel() &&
         std::equal(a.Pixels().begin(), a.Pixels().end(), b.Pixels().begin(), b.Pixels().end());
}

// Both forms must agree before either is timed.
void VerifyReduction() {
  static const bool verified = [] {
    Image fast = Photo480();
    Image plain = Photo480();
    const bool ok =
        pictavo::ImageReduceToPalette(fast, pictavo::PalmSystemPalette()).ok() &&
        pictavo::detail::ReduceToPaletteReference(plain, pictavo::PalmSystemPalette()).ok() &&
        SamePixels(fast, plain);
    if (!ok) {
      std::fprintf(stderr, "imaging_bench: fast and plain reduction differ\n");
      std::abort();
    }
    return true;
  }();
  (void)verified;
}

void BM_ReduceToPalette(benchmark::State& state) {
  VerifyReduction();
  for (auto _ : state) {
    state.PauseTiming();
    Image image = Photo480();
    state.ResumeTiming();
    benchmark::DoNotOptimize(pictavo::ImageReduceToPalette(image, pictavo::PalmSystemPalette()));
    benchmark::DoNotOptimize(image.Pixels().data());
  }
}
BENCHMARK(BM_ReduceToPalette)
    ->Name("ReduceToPalette/480x480/24bpp")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

void BM_ReduceToPaletteReference(benchmark::State& state) {
  VerifyReduction();
  for (auto _ : state) {
    state.PauseTiming();
    Image image = Photo480();
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        pictavo::detail::ReduceToPaletteReference(image, pictavo::PalmSystemPalette()));
    benchmark::DoNotOptimize(image.Pixels().data());
  }
}
BENCHMARK(BM_ReduceToPaletteReference)
    ->Name("ReduceToPaletteReference/480x480/24bpp")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

void BM_Reprepare(benchmark::State& state) {
  Image source = Photo480();
  pictavo::AdjustmentSettings settings;
  settings.gamma = pictavo::GammaFromPosition(24);
  settings.brightness = pictavo::BrightnessFromPosition(19);
  settings.contrast = pictavo::ContrastFromPosition(23);
  settings.mask = true;
  settings.targetDisplay = pictavo::TargetDisplay::kT3;
  const std::atomic<bool> cancel{false};
  Image prepared;
  (void)pictavo::PreparePicture(source, prepared, settings, cancel);
  if (prepared.width() != 480 || prepared.bitsPerPixel() != 8 ||
      prepared.GetPixelIndex(479, 0) != 0) {
    std::fprintf(stderr, "imaging_bench: preparation gave no masked 480x480 picture\n");
    std::abort();
  }
  for (auto _ : state) {
    (void)pictavo::PreparePicture(source, prepared, settings, cancel);
    benchmark::DoNotOptimize(prepared.Pixels().data());
  }
}
BENCHMARK(BM_Reprepare)
    ->Name("Reprepare/480x480")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

void BM_ResampleFit(benchmark::State& state) {
  static const Image big = pictavo::fixtures::MakePhotoLike(4000, 3000, 9);
  {
    Image check = big;
    if (!pictavo::ImageResample(check, 640, 480) || check.width() != 640) std::abort();
  }
  for (auto _ : state) {
    state.PauseTiming();
    Image image = big;
    state.ResumeTiming();
    benchmark::DoNotOptimize(pictavo::ImageResample(image, 640, 480));
    benchmark::DoNotOptimize(image.Pixels().data());
  }
}
BENCHMARK(BM_ResampleFit)
    ->Name("Resample/4000x3000/640x480")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

}  // namespace
