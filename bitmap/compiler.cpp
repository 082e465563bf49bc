/*
 * Compiles a picture into Palm bitmap bytes, from memory or from file to file. Convert checks the
 * options, picks a converter by the input's extension and hands the filled PalmBitmap to
 * WriteBitmap. CompileBitmap wraps it so that a failure, running out of memory included, leaves
 * the output vector at its former length. CompileBitmapFile adds the file handling, and once the
 * input is read and known not to be the output, a failure empties the output file.
 */
#include "bitmap/compiler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/file_util.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/bmp_converter.h"
#include "bitmap/pbitm_converter.h"
#include "bitmap/pnm_converter.h"
#include "bitmap/xbm_converter.h"

namespace pictavo {
namespace {

// Can leave part of its output behind when memory runs out; CompileBitmap cuts `out` back.
Status Convert(std::span<const uint8_t> input, std::string_view extension, const CompileOptions& o,
               std::vector<uint8_t>& out) {
  // Checked for every input, even PBITM and XBM, whose converters are not given the kind.
  if (!IsKnownKind(o.kind)) {
    return Status::Fail(
        StatusKind::kInvalidArgument,
        "bitmap kind " + std::to_string(KindCode(o.kind)) + " is not one of '9'..'@'");
  }
  if (o.density < 0 || o.density > 0xFFFF) {
    return Status::Fail(
        StatusKind::kInvalidArgument,
        "density " + std::to_string(o.density) + " does not fit the header's 16-bit field");
  }
  const bool isDirect = IsDirectKind(o.kind);
  PalmBitmap bitmap;
  // Stays false for all but BMP input. ConvertPnm gets the caller's flag directly, yet the writer
  // is still told false.
  bool withColorTable = false;
  Status converted = Status::Ok();
  // The extension alone decides, in any letter case; the content is not used to guess the format.
  if (EqualsIgnoreCase(extension, "bmp")) {
    converted = ConvertBmp(bitmap, input, o);
    withColorTable = o.withColorTable;
  } else if (EqualsIgnoreCase(extension, "pbitm")) {
    converted = ConvertPbitm(bitmap, input);
  } else if (EqualsIgnoreCase(extension, "xbm")) {
    converted = ConvertXbm(bitmap, input);
  } else if (EqualsIgnoreCase(extension, "pbm") || EqualsIgnoreCase(extension, "pgm") ||
             EqualsIgnoreCase(extension, "ppm") || EqualsIgnoreCase(extension, "pnm")) {
    converted = ConvertPnm(input, bitmap, o.kind, o.withColorTable, o.transparency);
  } else {
    return Status::Fail(StatusKind::kNotThisFormat,
                        "unknown picture extension \"" + std::string(extension) +
                            "\" (bmp, pbitm, xbm, pbm, pgm, ppm or pnm)");
  }
  // One test serves all the converters: WriteBitmap must not see a bitmap whose conversion failed.
  if (!converted) return converted;
  WriteOptions w;
  w.compression = o.compression;
  w.withColorTable = withColorTable;
  w.isDirect = isDirect;
  w.hasNextBitmap = o.hasNextBitmap;
  w.withLengthAndCrc = o.withLengthAndCrc;
  w.density = o.density;
  w.transparency = o.transparency;
  return WriteBitmap(bitmap, w, out);
}

// Leaves the output empty (created if missing): a file that holds no bitmap.
Status EmptyOutput(const std::string& path) {
  // Opening with "wb" already cuts an existing file to length 0, so nothing has to be written.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Status::Fail(StatusKind::kIo, path + ": cannot create: " + std::strerror(errno));
  return std::fclose(f) == 0 ? Status::Ok()
                             : Status::Fail(StatusKind::kIo, path + ": cannot write");
}

}  // namespace

Status CompileBitmap(std::span<const uint8_t> input, std::string_view extension,
                     const CompileOptions& options, std::vector<uint8_t>& out) {
  // `out` may hold earlier bytes, which have to survive a failure: with 100 bytes on entry, it is
  // cut back to 100.
  const size_t start = out.size();
  try {
    Status s = Convert(input, extension, options, out);
    if (!s) out.resize(start);
    return s;
  } catch (const std::bad_alloc&) {
    // Shrinking a vector allocates nothing, so this works even with memory exhausted.
    out.resize(start);
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
}

// Takes the options as separate arguments, any nonzero integer flag counting as true, and forwards
// to the overload below. The third argument is ignored.
Status CompileBitmapFile(const std::string& inputPath, const std::string& outputPath,
                         int32_t /*reserved*/, Compression compression, BitmapKind kind,
                         int32_t withColorTable, const TransparencySpec& transparency,
                         int32_t hasNextBitmap, int32_t withLengthAndCrc, int32_t density,
                         WriteMode mode) {
  CompileOptions options;
  options.compression = compression;
  options.kind = kind;
  options.withColorTable = withColorTable != 0;
  options.transparency = transparency;
  options.hasNextBitmap = hasNextBitmap != 0;
  options.withLengthAndCrc = withLengthAndCrc != 0;
  options.density = density;
  return CompileBitmapFile(inputPath, outputPath, options, mode);
}

Status CompileBitmapFile(const std::string& inputPath, const std::string& outputPath,
                         const CompileOptions& options, WriteMode mode) {
  std::vector<uint8_t> input;
  // Reading comes first, so a missing or unreadable input does not cost the user an existing
  // output file.
  if (Status s = ReadWholeFile(inputPath, input); !s) return s;  // output untouched
  // Has to precede everything that touches the output: if both paths named one file, emptying the
  // output after a failed conversion would destroy the input.
  if (Status s = CheckOutputIsNotInput(inputPath, outputPath); !s) return s;
  std::vector<uint8_t> bitmap;
  Status compiled = CompileBitmap(input, PathExtension(inputPath), options, bitmap);
  // The caller gets the kind of the conversion's failure even if emptying fails as well; the
  // second reason is then appended after a semicolon.
  if (!compiled) {
    Status emptied = EmptyOutput(outputPath);
    std::string reason = inputPath + ": " + compiled.reason();
    if (!emptied) reason += "; " + emptied.reason();
    return Status::Fail(compiled.kind(), reason);
  }
  if (Status written = WriteFileAtomically(outputPath, bitmap, mode); !written) {
    // As for a failed conversion: no stale bitmap of an earlier run is left to be taken
    // for this one's, and the caller hears if even that failed.
    if (Status emptied = EmptyOutput(outputPath); !emptied) {
      // Here too the first failure's kind is kept and both reasons are reported.
      return Status::Fail(written.kind(), written.reason() + "; " + emptied.reason());
    }
    return written;
  }
  return Status::Ok();
}

}  // namespace pictavo
