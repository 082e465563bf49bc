// The BMP and PNG encoders and savers.
//
// BMP as written (little-endian, no compression)
//   0   2  "BM"
//   2   4  file size: 14 + 40 + 4 x palette entries + stride x height
//   6   4  reserved, 0
//  10   4  offset of pixel data: 14 + 40 + 4 x palette entries
//  14   4  header size 40
//  18   4  width             22  4  height (positive: rows bottom-up)
//  26   2  planes 1          28  2  bits per pixel 1, 4, 8 or 24
//  30   4  compression 0     34  4  image size: stride x height
//  38   4  pixels per metre, horizontal: floor(dpi x 39.37007874015748 + 0.5)
//  42   4  pixels per metre, vertical
//  46   4  colours used: 2, 16, 256, or 0 for 24 bits
//  50   4  important colours 0
//  54      palette B,G,R,reserved per entry, then the rows as stored
#include "imaging/encode/image_save.h"

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <new>

#include <png.h>

#include "base/byte_order.h"
#include "base/file_util.h"

namespace pictavo {
namespace {

constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr double kInchesPerMetre = 39.37007874015748;
// Rounds to the nearest whole number: 96 dpi gives 3779.53, stored as 3780. Results outside the
// int32_t range are clamped before the cast, which would otherwise be undefined.
int32_t PixelsPerMetre(double dpi) {
  const double v = std::floor(dpi * kInchesPerMetre + 0.5);
  if (!(v >= 0)) return 0;  // also NaN
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Appends the value low byte first, whatever the machine's own byte order.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[2];
  StoreLe16(b, v);
  out.insert(out.end(), b, b + 2);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  StoreLe32(b, v);
  out.insert(out.end(), b, b + 4);
}

// --- PNG writing ---

struct PngSink {
  // Points at EncodePng's local buffer. The same PngSink is registered as both libpng's error
  // pointer and its io pointer, so both callbacks reach it.
  std::vector<uint8_t>* out = nullptr;
  char message[128] = {};
  // Tells a buffer that could not grow from an error libpng raised itself; EncodePng picks the
  // status kind by it.
  bool outOfMemory = false;
};

// libpng requires that an error handler does not return, so this one jumps to the setjmp in
// RunPngWrite.
[[noreturn]] void OnPngWriteError(png_structp png, png_const_charp text) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  // Copies at most 127 characters; the last byte stays zero from the initialiser, so a longer text
  // is cut but still terminated.
  std::strncpy(sink->message, text ? text : "", sizeof sink->message - 1);
  png_longjmp(png, 1);
}
// With no handler given, libpng would print warnings to stderr; here they are dropped and writing
// goes on.
void OnPngWriteWarning(png_structp, png_const_charp) {}

void WriteToSink(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  // The failure is only noted inside the catch and raised after it: png_error leaves by longjmp,
  // which must not jump out of a handler while the exception is still alive.
  bool full = false;
  try {
    sink->out->insert(sink->out->end(), data, data + length);
  } catch (const std::exception&) {
    full = true;  // not thrown through libpng's frames
  }
  if (full) {
    sink->outOfMemory = true;
    png_error(png, "out of memory");
  }
}
void FlushSink(png_structp) {}

// Only plain locals: libpng may jump back to the setjmp here.
bool RunPngWrite(const Image& image, png_structp png, png_infop info, const png_color* plte,
                 const png_byte* alpha, int alphaCount) {
  // Passed once with 0, and again with a nonzero value when a libpng call below fails. The jump is
  // valid only while this function is still running, so the calls that write belong here and not
  // in the caller.
  if (setjmp(png_jmpbuf(png))) return false;
  const int bpp = image.bitsPerPixel();
  const auto w = static_cast<png_uint_32>(image.width());
  const auto h = static_cast<png_uint_32>(image.height());
  if (bpp == 24) {
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  } else {
    // The image's 1, 4 or 8 bits serve directly as the PNG bit depth. Both formats put the
    // leftmost pixel in the high bits, so rows need no repacking.
    png_set_IHDR(png, info, w, h, bpp, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, plte, static_cast<int>(image.palette().size()));
    if (alphaCount > 0) png_set_tRNS(png, info, alpha, alphaCount, nullptr);
  }
  png_set_pHYs(png, info, static_cast<png_uint_32>(PixelsPerMetre(image.dpiX)),
               static_cast<png_uint_32>(PixelsPerMetre(image.dpiY)), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // Image holds 24-bit pixels as blue, green, red while PNG wants red first. libpng expects such
  // write transformations after png_write_info and before the first row.
  if (bpp == 24) png_set_bgr(png);
  // PNG rows run from the top and Image stores the bottom row first, so the last stored row is
  // written first. libpng takes only the bytes the width needs and ignores row padding.
  for (int y = image.height() - 1; y >= 0; --y) png_write_row(png, image.Row(y));
  png_write_end(png, info);
  return true;
}

}  // namespace

Status EncodeBmp(const Image& image, std::vector<uint8_t>& out) {
  if (!image.IsValid()) return Status::Fail(StatusKind::kInvalidArgument, "the picture is empty");
  const uint64_t paletteBytes = 4 * uint64_t{image.palette().size()};
  // Computed in 64 bits so that the product cannot wrap before the limit check below. An 8-bit
  // 100x50 picture with 256 palette entries and a stride of 100 has offset 14 + 40 + 1024 = 1078
  // and file size 6078.
  const uint64_t imageSize = uint64_t{image.stride()} * static_cast<uint64_t>(image.height());
  const uint64_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize + paletteBytes;
  const uint64_t fileSize = offset + imageSize;
  if (fileSize > std::numeric_limits<uint32_t>::max())
    return Status::Fail(StatusKind::kTooLarge, "the picture is too large for a BMP file");
  try {
    std::vector<uint8_t> bytes;
    // The exact final size is known, so the appends below do not reallocate.
    bytes.reserve(static_cast<size_t>(fileSize));
    bytes.push_back('B');
    bytes.push_back('M');
    Put32(bytes, static_cast<uint32_t>(fileSize));
    Put32(bytes, 0);
    Put32(bytes, static_cast<uint32_t>(offset));
    Put32(bytes, kBmpInfoHeaderSize);
    Put32(bytes, static_cast<uint32_t>(image.width()));
    Put32(bytes, static_cast<uint32_t>(image.height()));
    Put16(bytes, 1);
    Put16(bytes, static_cast<uint32_t>(image.bitsPerPixel()));
    Put32(bytes, 0);
    Put32(bytes, static_cast<uint32_t>(imageSize));
    Put32(bytes, static_cast<uint32_t>(PixelsPerMetre(image.dpiX)));
    Put32(bytes, static_cast<uint32_t>(PixelsPerMetre(image.dpiY)));
    Put32(bytes, static_cast<uint32_t>(image.palette().size()));
    Put32(bytes, 0);
    for (const PaletteEntry& e : image.palette()) {
      bytes.push_back(e.blue);
      bytes.push_back(e.green);
      bytes.push_back(e.red);
      bytes.push_back(e.reserved);
    }
    // Rows are copied with their padding and in stored order, which matches imageSize being
    // counted from the stride and the positive height in the header.
    const std::span<const uint8_t> pixels = image.Pixels();
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    // The caller's vector is replaced only here, so a failure leaves its old contents.
    out = std::move(bytes);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  return Status::Ok();
}

Status ImageSaveBmp(const Image& image, const std::string& path, WriteMode mode) {
  std::vector<uint8_t> bytes;
  // The file is not touched until encoding has succeeded.
  if (Status s = EncodeBmp(image, bytes); !s) return s.WithPrefix(path + ": cannot write: ");
  return WriteFileAtomically(path, bytes, mode);
}

Status EncodePng(const Image& image, std::vector<uint8_t>& out) {
  if (!image.IsValid()) return Status::Fail(StatusKind::kInvalidArgument, "the picture is empty");
  png_color plte[256] = {};
  // Not initialised: only the first palette.size() entries are filled and read.
  png_byte alpha[256];
  int alphaCount = 0;
  const std::span<const PaletteEntry> palette = image.palette();
  for (size_t i = 0; i < palette.size(); ++i) {
    plte[i] = png_color{palette[i].red, palette[i].green, palette[i].blue};
    // The reserved byte counts as opacity only when the image says so; otherwise its value is
    // ignored and the entry is opaque.
    alpha[i] = image.paletteOpacity ? palette[i].reserved : 255;
  }
  if (!palette.empty()) {
    // A negative index means no transparent entry. A valid one overrides the opacity set above;
    // 24-bit pictures have no palette and skip this.
    if (image.transparentIndex >= 0 && static_cast<size_t>(image.transparentIndex) < palette.size())
      alpha[image.transparentIndex] = 0;
    // tRNS needs only the entries up to the last one that is not opaque.
    for (size_t i = 0; i < palette.size(); ++i)
      if (alpha[i] != 255) alphaCount = static_cast<int>(i) + 1;
  }

  std::vector<uint8_t> bytes;
  PngSink sink{&bytes};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngWriteError, OnPngWriteWarning);
  if (!png) return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  png_set_write_fn(png, &sink, WriteToSink, FlushSink);
  // The jump ends inside RunPngWrite, so the vector and the sink here are destroyed normally, and
  // the cleanup below runs on success and failure alike.
  const bool ok = RunPngWrite(image, png, info, plte, alpha, alphaCount);
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    // Beyond the output buffer, libpng refuses only what this program asked wrongly.
    return Status::Fail(sink.outOfMemory ? StatusKind::kOutOfMemory : StatusKind::kInternal,
                        std::string("cannot encode PNG: ") + sink.message);
  }
  // Reached only with a finished PNG; on failure the caller's vector is unchanged.
  out = std::move(bytes);
  return Status::Ok();
}

Status ImageSavePng(const Image& image, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (Status s = EncodePng(image, bytes); !s) return s.WithPrefix(path + ": cannot write: ");
  return WriteFileAtomically(path, bytes);
}

}  // namespace pictavo
