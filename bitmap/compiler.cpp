// Placeholder until the compiler is built.
#include "bitmap/compiler.h"

namespace pictavo {

Status CompileBitmap(std::span<const uint8_t>, std::string_view, const CompileOptions&,
                     std::vector<uint8_t>&) {
  return Status::Fail("not built yet");
}

Status CompileBitmapFile(const std::string&, const std::string&, int32_t, int32_t, BitmapKind,
                         int32_t, const TransparencySpec&, int32_t, int32_t, int32_t) {
  return Status::Fail("not built yet");
}

}  // namespace pictavo
