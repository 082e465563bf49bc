// GenerateDatabase from a prepared 480x480 picture: four tiles through "tmp.bmp" and
// "tmp.bin" in a temporary folder, then the database file. Verified once before timing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "imaging/prepare/palm_palette.h"
#include "prc/generate.h"

namespace {

namespace fs = std::filesystem;

pictavo::Image PreparedPicture() {
  pictavo::Image image;
  if (!image.Create(480, 480, 8)) return image;
  const auto& palette = pictavo::PalmSystemPalette();
  for (int i = 0; i < 256; ++i) image.SetPaletteEntry(i, palette[static_cast<size_t>(i)]);
  // A photo-like spread of indices: rows repeat little, so compression works on real data.
  for (int y = 0; y < 480; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < 480; ++x)
      row[x] = static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 11) % 230);
  }
  return image;
}

void BM_GenerateDatabase(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "generate-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const pictavo::Image prepared = PreparedPicture();
  pictavo::GenerateRequest request;
  request.picturePath = pattern + "/picture.jpg";
  request.name = "Bench";
  request.workFolder = pattern;
  const std::atomic<bool> cancel{false};
  const auto first = pictavo::GenerateDatabase(prepared, request, cancel, nullptr);
  if (!first.status || fs::file_size(first.outputPath) < 4 * 1050) {
    state.SkipWithError(("generation failed: " + first.status.reason()).c_str());
  } else {
    for (auto _ : state) {
      auto r = pictavo::GenerateDatabase(prepared, request, cancel, nullptr);
      benchmark::DoNotOptimize(r);
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(first.outputPath));
  }
  std::error_code ec;
  fs::remove_all(pattern, ec);
}
BENCHMARK(BM_GenerateDatabase)
    ->Name("GenerateDatabase/480x480/8bpp")
    ->Unit(benchmark::kMillisecond);

}  // namespace
