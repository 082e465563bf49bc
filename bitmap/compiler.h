// The Palm bitmap compiler's entry points: an in-memory core (bytes in, bytes out) and the
// file wrapper the generation job calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_util.h"
#include "base/path_extension.h"
#include "base/status.h"
#include "bitmap/palm_format.h"

namespace pictavo {

// Pixel format requested, as the code of one character '9'..'@'.
using BitmapKind = int32_t;
constexpr BitmapKind kKindGrey1 = '9';
constexpr BitmapKind kKindGrey2 = ':';
constexpr BitmapKind kKindGrey4 = ';';
constexpr BitmapKind kKindColor4 = '<';
constexpr BitmapKind kKindColor8 = '=';
constexpr BitmapKind kKindDirect16 = '>';
constexpr BitmapKind kKindDirect24 = '?';
constexpr BitmapKind kKindDirect32 = '@';

// The kinds of 16, 24 and 32 bits, whose pixels hold their colour.
constexpr bool IsDirectKind(BitmapKind kind) {
  return kind == kKindDirect16 || kind == kKindDirect24 || kind == kKindDirect32;
}

constexpr int32_t kCompressIfSmaller = 168;
constexpr int32_t kCompressAlways = 169;
constexpr int32_t kTransparentColor = 163;
constexpr int32_t kTransparentIndex = 164;

struct TransparencySpec {
  int32_t mode = 0;
  int32_t red = 0;  // the index, for kTransparentIndex
  int32_t green = 0;
  int32_t blue = 0;
};

struct CompileOptions {
  int32_t compression = 0;
  BitmapKind kind = kKindColor8;
  bool withColorTable = false;
  TransparencySpec transparency;
  bool hasNextBitmap = false;
  bool withLengthAndCrc = false;
  int32_t density = kDensityLow;
};

// Compiles the picture in `input`, whose converter the extension picks ("bmp", "pbitm",
// "xbm", "pbm"/"pgm"/"ppm"/"pnm", any case), into one Palm bitmap appended to `out`.
// On failure nothing is appended and the reason says why.
Status CompileBitmap(std::span<const uint8_t> input, std::string_view extension,
                     const CompileOptions& options, std::vector<uint8_t>& out);

// The file wrapper: reads inputPath whole, picks the converter by its extension, writes one
// bitmap to outputPath. When no bitmap can be made, the output is left empty (or not
// created when the input cannot be read) and the reason is returned.
Status CompileBitmapFile(const std::string& inputPath, const std::string& outputPath,
                         int32_t reserved, int32_t compression, BitmapKind kind,
                         int32_t withColorTable, const TransparencySpec& transparency,
                         int32_t hasNextBitmap, int32_t withLengthAndCrc, int32_t density,
                         WriteMode mode = WriteMode::kDurable);
// The same with the options in one record.
Status CompileBitmapFile(const std::string& inputPath, const std::string& outputPath,
                         const CompileOptions& options, WriteMode mode = WriteMode::kDurable);

}  // namespace pictavo
