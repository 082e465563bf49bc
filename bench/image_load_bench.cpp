// Loading a 12-megapixel JPEG beside the floor: libjpeg decoding the same bytes into one
// reused row, as djpeg does. The goal is loading within 1.15x of the floor, with peak
// memory (beyond what was resident before) at most twice the decoded picture. Each case
// verifies its result before timing.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/decode/image_load.h"
#include "imaging/prepare/fit.h"
#include "support/jpeg_fixture.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// A photo-like scene (gradients, edges, grain) at quality 90, made once.
const std::vector<uint8_t>& BigJpeg() {
  static const std::vector<uint8_t> bytes = [] {
    uint32_t seed = 1;  // the grain's, drawn pixel by pixel in the order they are asked for
    const pictavo::fixtures::JpegSpec layout{
        .width = kWidth, .height = kHeight, .quality = 90, .samples = [&seed](int x, int y) {
          seed = seed * 1664525u + 1013904223u;
          const int grain = static_cast<int>(seed >> 28) - 8;
          const bool disc = (x - 2600) * (x - 2600) + (y - 1200) * (y - 1200) < 600 * 600;
          const int r = disc ? 230 : 40 + x * 150 / kWidth;
          const int g = disc ? 200 : (y > 1800 ? 140 : 80 + y * 100 / kHeight);
          const int b = disc ? 120 : (y > 1800 ? 50 : 200 - y * 60 / kHeight);
          auto clamp = [](int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
          return std::array<uint16_t, 4>{clamp(r + grain), clamp(g + grain), clamp(b + grain), 0};
        }};
    return pictavo::fixtures::MakeJpeg(layout);
  }();
  return bytes;
}

// kB from /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

void BM_ImageLoadJpeg(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = BigJpeg();
  double peakExtraMb = -1;
  {
    // Peak memory of one load: reset the high-water mark, then compare.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS");
    pictavo::Image image;
    const pictavo::Status s = pictavo::ImageLoadFromMemory(image, jpeg);
    const long peak = StatusKb("VmHWM");
    if (!s || image.width() != kWidth || image.height() != kHeight || image.bitsPerPixel() != 24) {
      state.SkipWithError("the JPEG did not load as 4000x3000 24-bit");
      return;
    }
    if (before > 0 && peak > 0) peakExtraMb = static_cast<double>(peak - before) / 1024.0;
  }
  for (auto _ : state) {
    pictavo::Image image;
    benchmark::DoNotOptimize(pictavo::ImageLoadFromMemory(image, jpeg).ok());
    benchmark::DoNotOptimize(image.Pixels().data());
  }
  state.counters["decoded_MB"] = kWidth * 3.0 * kHeight / (1024 * 1024);
  state.counters["peak_extra_MB"] = peakExtraMb;
  state.counters["jpeg_MB"] = static_cast<double>(jpeg.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ImageLoadJpeg)->Name("ImageLoad/4000x3000/jpeg")->Unit(benchmark::kMillisecond);

// The floor: libjpeg's own decoding with default settings into one reused row.
void BM_LibjpegDecodeFloor(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = BigJpeg();
  std::vector<uint8_t> row(kWidth * 3);
  auto decode = [&] {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW r = row.data();
      jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return width;
  };
  if (decode() != kWidth) {
    state.SkipWithError("reference decode failed");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode());
    benchmark::DoNotOptimize(row.data());
  }
}
BENCHMARK(BM_LibjpegDecodeFloor)
    ->Name("LibjpegDecodeFloor/4000x3000/jpeg")
    ->Unit(benchmark::kMillisecond);

// Loading and fitting in one pass against loading whole and then fitting, on the same
// picture: the landscape keeps its left 480 of 640 columns of the covering size, the
// portrait (the same scene turned) its top 480 of 640 rows, so decoding stops three
// quarters down. Each case checks the fitted picture is 480x480 and reports the peak memory
// of one run beyond what was resident before.
const std::vector<uint8_t>& BigJpegPortrait() {
  static const std::vector<uint8_t> bytes = [] {
    pictavo::Image landscape;
    if (!pictavo::ImageLoadFromMemory(landscape, BigJpeg())) return std::vector<uint8_t>();
    // Pixel (x, y) of the portrait is pixel (y, x) of the landscape counted from the bottom,
    // which holds blue, green, red.
    const pictavo::fixtures::JpegSpec layout{
        .width = kHeight, .height = kWidth, .quality = 90, .samples = [&landscape](int x, int y) {
          const uint8_t* p = landscape.Row(x) + 3 * static_cast<size_t>(y);
          return std::array<uint16_t, 4>{p[2], p[1], p[0], 0};
        }};
    return pictavo::fixtures::MakeJpeg(layout);
  }();
  return bytes;
}

void LoadAndFit(benchmark::State& state, const std::vector<uint8_t>& (*picture)(), bool onePass) {
  const std::vector<uint8_t>& jpeg = picture();
  const std::atomic<bool> cancel{false};
  auto run = [&](pictavo::Image& fitted) {
    if (onePass) {
      return pictavo::LoadFittedPictureFromMemory(jpeg, pictavo::TargetDisplay::kT3,
                                                  pictavo::FitPlacement{}, fitted, cancel)
          .ok();
    } else {
      return pictavo::ImageLoadFromMemory(fitted, jpeg).ok() &&
             pictavo::FitPicture(fitted, pictavo::TargetDisplay::kT3, pictavo::FitPlacement{},
                                 cancel);
    }
  };
  double peakExtraMb = -1;
  {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS");
    pictavo::Image fitted;
    const bool ok = run(fitted);
    const long peak = StatusKb("VmHWM");
    if (!ok || fitted.width() != 480 || fitted.height() != 480) {
      state.SkipWithError("the picture did not load and fit to 480x480");
      return;
    }
    if (before > 0 && peak > 0) peakExtraMb = static_cast<double>(peak - before) / 1024.0;
  }
  for (auto _ : state) {
    pictavo::Image fitted;
    benchmark::DoNotOptimize(run(fitted));
    benchmark::DoNotOptimize(fitted.Pixels().data());
  }
  state.counters["peak_extra_MB"] = peakExtraMb;
}
void BM_LoadFitted(benchmark::State& state, const std::vector<uint8_t>& (*picture)()) {
  LoadAndFit(state, picture, true);
}
void BM_LoadThenFit(benchmark::State& state, const std::vector<uint8_t>& (*picture)()) {
  LoadAndFit(state, picture, false);
}
BENCHMARK_CAPTURE(BM_LoadFitted, landscape, BigJpeg)
    ->Name("LoadFittedPicture/4000x3000/jpeg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadThenFit, landscape, BigJpeg)
    ->Name("ImageLoadThenFit/4000x3000/jpeg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFitted, portrait, BigJpegPortrait)
    ->Name("LoadFittedPicture/3000x4000/jpeg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadThenFit, portrait, BigJpegPortrait)
    ->Name("ImageLoadThenFit/3000x4000/jpeg")
    ->Unit(benchmark::kMillisecond);

}  // namespace
