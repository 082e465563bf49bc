// Shared body of the compiler's fuzz targets: compile, and touch every output byte so the
// sanitizers see any uninitialised read. Bad input is a normal failure; an internal error
// stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "bitmap/compiler.h"
#include "prc/generate.h"

namespace pictavo::fuzz {

inline int CompileAndTouch(std::span<const uint8_t> input, std::string_view extension,
                           const CompileOptions& options) {
  std::vector<uint8_t> out;
  const Status s = CompileBitmap(input, extension, options, out);
  if (!s) {
    if (s.kind() == StatusKind::kInternal) std::abort();
    if (!out.empty() || s.reason().empty()) std::abort();  // a failure appends nothing
    return 0;
  }
  if (out.size() < 16) std::abort();
  volatile uint32_t sum = 0;
  for (uint8_t b : out) sum = sum + b;
  return 0;
}

// The generation job's arguments: the typical option set.
inline CompileOptions TypicalOptions() { return TileCompileOptions(); }

}  // namespace pictavo::fuzz
