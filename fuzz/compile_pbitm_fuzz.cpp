// The compiler on pbitm input with a typical option set.
#include "compile_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo::fuzz;
  static const pictavo::CompileOptions options = TypicalOptions();
  return CompileAndTouch(std::span<const uint8_t>(data, size), "pbitm", options);
}
