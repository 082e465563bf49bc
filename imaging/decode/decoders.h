// The four picture decoders behind ImageLoad. Each works on bytes in memory or on an open
// file it reads in pieces (the same results for the same bytes), checks every length and
// offset against them, and hands the picture's rows to a RowSink from the top
// (an ImageSink makes the whole picture of them). Every check of the file comes before the
// sink's Begin, except damage met while decoding; the storage limit of Image is enforced
// before anything is allocated. On failure, whatever the sink got is to be dropped.
//
// Damage a decoder reads past (a JPEG cut short or corrupt, a PNG or GIF whose image data
// ends early) does not fail it: the picture holds what could be decoded, and `damage`, when
// given, gets a few words on it ("the file ends early", "the picture data is corrupt"). It
// is left as it was when the whole file was read.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "base/status.h"
#include "imaging/decode/row_sink.h"
#include "imaging/image.h"

namespace pictavo {

struct DecodeLimits {
  // Pictures with more pixels than this are refused before any allocation. The program
  // itself sets no limit beyond the storage one; the fuzz target uses a small one so that
  // a 60-byte file cannot ask for gigabytes.
  uint64_t maxPixels = std::numeric_limits<uint64_t>::max();
  // A JPEG is handed over upright, as its EXIF orientation says; false gives the pixels
  // as stored.
  bool applyOrientation = true;
};

// BMP damage always fails: `damage` is never set.
Status DecodeBmp(std::span<const uint8_t> bytes, RowSink& sink, const DecodeLimits& limits = {},
                 std::string* damage = nullptr);
Status DecodeJpeg(std::span<const uint8_t> bytes, RowSink& sink, const DecodeLimits& limits = {},
                  std::string* damage = nullptr);
Status DecodeGif(std::span<const uint8_t> bytes, RowSink& sink, const DecodeLimits& limits = {},
                 std::string* damage = nullptr);
Status DecodePng(std::span<const uint8_t> bytes, RowSink& sink, const DecodeLimits& limits = {},
                 std::string* damage = nullptr);
using Decoder = Status (*)(std::span<const uint8_t>, RowSink&, const DecodeLimits&, std::string*);

// The JPEG decoder on the first `size` bytes of an open file, read in small pieces as the
// decoding goes (the same results as DecodeJpeg on those bytes; a failed read is an I/O
// failure).
Status DecodeJpegFile(int fd, uint64_t size, RowSink& sink, const DecodeLimits& limits = {},
                      std::string* damage = nullptr);

// The PNG, GIF and BMP decoders on the first `size` bytes of an open file, read in pieces
// as the decoding goes (a BMP's rows at their offsets): the same results as DecodePng,
// DecodeGif and DecodeBmp on those bytes, except that an RLE BMP's data above
// kMaxHeldPictureFileBytes are refused; a failed read is an I/O failure.
Status DecodePngFile(int fd, uint64_t size, RowSink& sink, const DecodeLimits& limits = {},
                     std::string* damage = nullptr);
Status DecodeGifFile(int fd, uint64_t size, RowSink& sink, const DecodeLimits& limits = {},
                     std::string* damage = nullptr);
Status DecodeBmpFile(int fd, uint64_t size, RowSink& sink, const DecodeLimits& limits = {},
                     std::string* damage = nullptr);

// One decoder's whole picture: `out` is set only on success.
Status DecodeToImage(Decoder decoder, std::span<const uint8_t> bytes, Image& out,
                     const DecodeLimits& limits = {}, std::string* damage = nullptr);

// The picture in `bytes`, found by content: each decoder is tried in turn (BMP, JPEG, GIF,
// PNG). A decoder that recognised its format but failed gives the more useful reason;
// otherwise the format is unsupported.
Status DecodePicture(std::span<const uint8_t> bytes, RowSink& sink, const DecodeLimits& limits = {},
                     std::string* damage = nullptr);

// An RLE BMP's data are held whole from the file while they are decoded: more than this
// is refused before it is read, so that with what its decoding holds (kMaxWholePictureBytes
// at most) no such file takes more than 1 GiB. Every other picture file is read in pieces.
constexpr uint64_t kMaxHeldPictureFileBytes = uint64_t{640} << 20;

// The picture file at `path`, the one place a picture file is opened: only a regular file,
// refused before reading when it starts as no supported format; the decoder its start
// names reads it from the file in pieces. Failures of the
// decoding name the path (a cancel does not), and so do failures to read.
Status DecodePictureFile(const std::string& path, RowSink& sink, std::string* damage = nullptr,
                         const DecodeLimits& limits = {});

// Shared by the decoders: storage limit and pixel limit, checked before allocating.
inline Status CheckPictureSize(int64_t width, int64_t height, int bitsPerPixel,
                               const DecodeLimits& limits) {
  if (width < 1 || height < 1 || width > std::numeric_limits<int>::max() ||
      height > std::numeric_limits<int>::max())
    return Status::Fail(StatusKind::kMalformed, "bad picture size");
  if (!Image::StorageFits(static_cast<int>(width), static_cast<int>(height), bitsPerPixel))
    return Status::Fail(StatusKind::kTooLarge, "picture too large");
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > limits.maxPixels)
    return Status::Fail(StatusKind::kTooLarge, "picture too large");
  return Status::Ok();
}

// A colour sample shown over white at opacity `alpha` (0 transparent, 255 opaque): where
// nothing is drawn the handheld shows white, entry 0 of its palette, as viewers show a
// transparent picture on white.
inline uint8_t OverWhite(unsigned sample, unsigned alpha) {
  return static_cast<uint8_t>((sample * alpha + 255 * (255 - alpha) + 127) / 255);
}
inline void PaletteEntryOverWhite(PaletteEntry& e, unsigned alpha) {
  e.red = OverWhite(e.red, alpha);
  e.green = OverWhite(e.green, alpha);
  e.blue = OverWhite(e.blue, alpha);
}

// A picture that has to be decoded whole before its first row can go on (an interlaced
// PNG, a GIF's canvas, an RLE BMP) may take at most this much memory: 9459x9459 at 24
// bits, 16384x16384 at 8. A file of a few kilobytes can claim far more; rows that stream
// take no such room and have no such limit.
constexpr uint64_t kMaxWholePictureBytes = uint64_t{256} << 20;

// Fails (kTooLarge) naming `what` (e.g. "interlaced PNG"), its size and the limit when the
// picture would take more than kMaxWholePictureBytes.
inline Status CheckWholePicture(const char* what, int64_t width, int64_t height, int bitsPerPixel) {
  const uint64_t bytes = uint64_t{Image::StrideFor(static_cast<int>(width), bitsPerPixel)} *
                         static_cast<uint64_t>(height);
  if (bytes <= kMaxWholePictureBytes) return Status::Ok();
  const auto mib = [](uint64_t b) { return std::to_string((b + (1 << 20) - 1) >> 20); };
  return Status::Fail(StatusKind::kTooLarge, std::string(what) + " of " + std::to_string(width) +
                                                 "x" + std::to_string(height) + " needs " +
                                                 mib(bytes) + " MiB decoded whole; the limit is " +
                                                 mib(kMaxWholePictureBytes) + " MiB");
}

// Dots per inch from pixels per metre, as BMP and PNG store them; 0 or nonsense gives 96.
inline double DpiFromPixelsPerMetre(int64_t ppm) {
  return ppm > 0 ? static_cast<double>(ppm) * 0.0254 : kDefaultDpi;
}

}  // namespace pictavo
