// The compiler with the extension and every option taken from the input's first bytes:
//   0  extension (bmp, pbitm, xbm, pbm, pgm, ppm, pnm, or an unknown one)
//   1  kind ('9' + value mod 9: the ninth is out of range)
//   2  bit 0-1 compression (none, if smaller, always), bit 2 colour table, bit 3 next,
//      bit 4 length+CRC, bits 5-6 transparency (none, colour, index)
//   3  transparency red / index;  4 green;  5 blue
//   6  density (0: 72, else value x 8)

#include "compile_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo;
  constexpr size_t kOptionBytes = 7;
  if (size < kOptionBytes) return 0;
  constexpr std::string_view kExtensions[] = {"bmp", "pbitm", "xbm", "pbm",
                                              "pgm", "ppm",   "pnm", "gif"};
  CompileOptions o;
  const std::string_view extension = kExtensions[data[0] % 8];
  o.kind = static_cast<BitmapKind>(KindCode(BitmapKind::kGrey1) + data[1] % 9);
  const uint8_t flags = data[2];
  constexpr Compression kCompression[] = {Compression::kNone, Compression::kIfSmaller,
                                          Compression::kAlways, Compression::kNone};
  o.compression = kCompression[flags & 3];
  o.withColorTable = (flags & 4) != 0;
  o.hasNextBitmap = (flags & 8) != 0;
  o.withLengthAndCrc = (flags & 16) != 0;
  constexpr TransparencyMode kModes[] = {TransparencyMode::kNone, TransparencyMode::kColor,
                                         TransparencyMode::kIndex, TransparencyMode::kNone};
  o.transparency = {kModes[(flags >> 5) & 3], data[3], data[4], data[5]};
  o.density = data[6] == 0 ? kDensityLow : data[6] * 8;
  return fuzz::CompileAndTouch(std::span<const uint8_t>(data + kOptionBytes, size - kOptionBytes),
                               extension, o);
}
