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

// Pixel format requested, as the code of one character '9'..'@'. A value outside them can
// still be made (by a cast) and is refused by the compiler.
enum class BitmapKind : int32_t {
  kGrey1 = '9',     // 1 bit, white and black
  kGrey2 = ':',     // 2 bits, four grey levels
  kGrey4 = ';',     // 4 bits, sixteen grey levels
  kColor4 = '<',    // 4 bits, sixteen colours
  kColor8 = '=',    // 8 bits, the system palette or the picture's own colour table
  kDirect16 = '>',  // RGB 565
  kDirect24 = '?',
  kDirect32 = '@',
};

constexpr BitmapKind kAllBitmapKinds[] = {
    BitmapKind::kGrey1,  BitmapKind::kGrey2,    BitmapKind::kGrey4,    BitmapKind::kColor4,
    BitmapKind::kColor8, BitmapKind::kDirect16, BitmapKind::kDirect24, BitmapKind::kDirect32};

// The character code, for messages and parsing.
constexpr int32_t KindCode(BitmapKind kind) { return static_cast<int32_t>(kind); }
constexpr bool IsKnownKind(BitmapKind kind) {
  return KindCode(kind) >= KindCode(BitmapKind::kGrey1) &&
         KindCode(kind) <= KindCode(BitmapKind::kDirect32);
}

// The kinds of 16, 24 and 32 bits, whose pixels hold their colour.
constexpr bool IsDirectKind(BitmapKind kind) {
  return kind == BitmapKind::kDirect16 || kind == BitmapKind::kDirect24 ||
         kind == BitmapKind::kDirect32;
}

// Scanline compression; any other value means none.
enum class Compression : int32_t {
  kNone = 0,
  kIfSmaller = 168,  // kept only when it makes the bitmap smaller
  kAlways = 169,
};

// Any other value means no transparency.
enum class TransparencyMode : int32_t {
  kNone = 0,
  kColor = 163,  // the colour red, green, blue (0-255 each)
  kIndex = 164,  // the palette index held in `red`
};

// Four 32-bit fields in this order, as callers have always filled them; for kIndex the
// first colour field holds the index, which index() names.
struct TransparencySpec {
  TransparencyMode mode = TransparencyMode::kNone;
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;

  int32_t index() const { return red; }
  static TransparencySpec Index(int32_t index) { return {TransparencyMode::kIndex, index, 0, 0}; }
  static TransparencySpec Colour(int32_t r, int32_t g, int32_t b) {
    return {TransparencyMode::kColor, r, g, b};
  }
};

struct CompileOptions {
  Compression compression = Compression::kNone;
  BitmapKind kind = BitmapKind::kColor8;
  bool withColorTable = false;
  TransparencySpec transparency;
  bool hasNextBitmap = false;
  bool withLengthAndCrc = false;
  int32_t density = kDensityLow;
};

// Compiles the picture in `input`, whose converter the extension picks ("bmp", "pbitm",
// "xbm", "pbm"/"pgm"/"ppm"/"pnm", any case), into one Palm bitmap appended to `out`.
// On failure nothing is appended and the reason says why, naming no file (status.h).
Status CompileBitmap(std::span<const uint8_t> input, std::string_view extension,
                     const CompileOptions& options, std::vector<uint8_t>& out);

// The file wrapper: reads inputPath whole, picks the converter by its extension, writes one
// bitmap to outputPath. When no bitmap can be made, the output is left empty (or not
// created when the input cannot be read) and the reason is returned; it starts with the
// path of the file it concerns.
Status CompileBitmapFile(const std::string& inputPath, const std::string& outputPath,
                         int32_t reserved, Compression compression, BitmapKind kind,
                         int32_t withColorTable, const TransparencySpec& transparency,
                         int32_t hasNextBitmap, int32_t withLengthAndCrc, int32_t density,
                         WriteMode mode = WriteMode::kDurable);
// The same with the options in one record.
Status CompileBitmapFile(const std::string& inputPath, const std::string& outputPath,
                         const CompileOptions& options, WriteMode mode = WriteMode::kDurable);

}  // namespace pictavo
