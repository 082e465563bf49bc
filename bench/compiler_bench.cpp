// Compiling one generation tile: a 240x240 8-bit BMP with the Palm palette, with the
// generation job's arguments (compression if smaller, kind '=', its own colour table,
// density 144), through the file entry and in memory.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/compiler.h"
#include "imaging/prepare/palm_palette.h"
#include "prc/generate.h"

namespace {

using namespace pictavo;

// Times the compiler on one synthetic tile, once from memory to memory and once from file to file.
// Both benchmarks build the same BMP, compile it once untimed and pass the result to Verify, so a
// wrong output is reported as an error and no timing loop starts. Both report throughput by the
// tile's 57600 pixel bytes, which keeps their rates comparable.
constexpr int kTile = 240;
// 1050 bytes ahead of the pixels, 240 x 240 = 57600 pixel bytes and 2 more.
constexpr size_t kUncompressedTileBytes = 58652;

// A photo-like tile of palette indices: gradients with grain, so that compression does not
// pay and the uncompressed form is written (the common case for photographs).
std::vector<uint8_t> PhotoTileBmp() {
  // 14 + 40 bytes of headers, 256 colour entries of 4 bytes, then the pixels: 58678 bytes. Rows
  // need no padding because 240 is already a multiple of 4.
  std::vector<uint8_t> b(54 + 1024 + kTile * kTile, 0);
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54 + 1024);
  put32(14, 40);
  put32(18, kTile);
  put32(22, kTile);
  b[26] = 1;
  b[28] = 8;
  put32(46, 256);
  for (size_t i = 0; i < 256; ++i) {
    const Rgb& c = PalmSystemPalette()[i];
    b[54 + 4 * i] = c.blue;
    b[54 + 4 * i + 1] = c.green;
    b[54 + 4 * i + 2] = c.red;
  }
  // The fixed seed gives the same tile on every run, so timings can be compared.
  uint32_t state = 7;
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      state = state * 1664525u + 1013904223u;
      // Taken from the top byte, since the low bits of such a generator repeat after short
      // periods.
      const int grain = static_cast<int>((state >> 24) % 31);
      b[54 + 1024 + static_cast<size_t>(y * kTile + x)] =
          static_cast<uint8_t>((x / 4 * 6 + y / 8 + grain * 7) % 230);
    }
  }
  return b;
}

bool Verify(const std::vector<uint8_t>& out, const std::vector<uint8_t>& bmp) {
  // The size is compared first, so the indexing here and below stays in range; an empty result
  // fails at this point.
  if (out.size() != kUncompressedTileBytes || out[6] != 0x40 || out[9] != 3) return false;
  // Row 0 of the bitmap is the BMP's last storage row.
  for (int x = 0; x < kTile; ++x) {
    if (out[1050 + static_cast<size_t>(x)] !=
        bmp[54 + 1024 + 239 * kTile + static_cast<size_t>(x)]) {
      return false;
    }
  }
  return true;
}

void BM_CompileBitmap_InMemory(benchmark::State& state) {
  const std::vector<uint8_t> bmp = PhotoTileBmp();
  std::vector<uint8_t> out;
  if (!CompileBitmap(bmp, "bmp", TileCompileOptions(), out).ok() || !Verify(out, bmp)) {
    state.SkipWithError("the tile did not compile as expected");
    return;
  }
  for (auto _ : state) {
    // Clearing keeps the capacity gained in the check above.
    out.clear();
    const Status s = CompileBitmap(bmp, "bmp", TileCompileOptions(), out);
    benchmark::DoNotOptimize(out.data());
    if (!s) state.SkipWithError("compile failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTile * kTile);
}
BENCHMARK(BM_CompileBitmap_InMemory)->Name("CompileBitmap/240x240/8bpp/in-memory");

void BM_CompileBitmapFile(benchmark::State& state) {
  const std::vector<uint8_t> bmp = PhotoTileBmp();
  // The process id keeps benchmarks running at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("pictavo-compiler-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "tmp.bmp").string();
  const std::string out = (dir / "tmp.bin").string();
  {
    // The inner scope closes the stream, so all bytes are written out before the first compile
    // opens the file.
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  }
  auto compile = [&] { return CompileBitmapFile(in, out, TileCompileOptions()); };
  std::vector<uint8_t> written;
  // After a failed compile `written` stays empty, which Verify rejects.
  if (compile().ok()) {
    std::ifstream f(out, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (!Verify(written, bmp)) {
    state.SkipWithError("the tile file did not compile as expected");
  } else {
    for (auto _ : state) {
      if (!compile()) state.SkipWithError("compile failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTile * kTile);
  }
  // Reached after a failed check too, so the folder is removed either way; with `ec` a failed
  // removal does not throw.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_CompileBitmapFile)->Name("CompileBitmapFile/240x240/8bpp/tmp.bmp-to-tmp.bin");

}  // namespace
