// Finding a picture's format by content, and opening picture files: the one place that
// decides which decoder reads which bytes, and how a file's bytes reach it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_order.h"
#include "base/file_util.h"
#include "imaging/decode/decoders.h"

namespace pictavo {
namespace {

constexpr const char* kUnsupported = "not a picture in a supported format (BMP, JPEG, GIF, PNG)";

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The formats' signatures: a file that starts as none of them is refused before its bytes
// are read (a 3 GB file named .png costs nothing).
bool StartsAsPicture(const uint8_t* magic, size_t n) {
  const auto is = [&](std::string_view sig) {
    return n >= sig.size() && std::equal(sig.begin(), sig.end(), magic,
                                         [](char a, uint8_t b) { return uint8_t(a) == b; });
  };
  if (is("BM") || is("GIF8") || is("\x89PNG") || is("\xFF\xD8")) return true;
  // A BMP without its file header starts with the size of its info header.
  if (n < 4) return false;
  const uint32_t header = LoadLe32(magic);
  return header == 12 || header == 40 || header == 52 || header == 56 || header == 108 ||
         header == 124;
}

}  // namespace

Status DecodePicture(std::span<const uint8_t> bytes, RowSink& sink, const DecodeLimits& limits,
                     std::string* damage) {
  static constexpr Decoder kDecoders[] = {DecodeBmp, DecodeJpeg, DecodeGif, DecodePng};
  Status useful = Status::Fail(StatusKind::kNotThisFormat, kUnsupported);
  for (const Decoder decode : kDecoders) {
    Status s = decode(bytes, sink, limits, damage);
    if (s) return s;
    if (useful.kind() == StatusKind::kNotThisFormat && s.kind() != StatusKind::kNotThisFormat)
      useful = s;
  }
  return useful;
}

Status DecodeToImage(Decoder decoder, std::span<const uint8_t> bytes, Image& out,
                     const DecodeLimits& limits, std::string* damage) {
  ImageSink sink;
  if (Status s = decoder(bytes, sink, limits, damage); !s) return s;
  out = std::move(sink.image());
  return Status::Ok();
}

Status DecodePictureFile(const std::string& path, RowSink& sink, std::string* damage,
                         const DecodeLimits& limits) {
  int fd = -1;
  uint64_t size = 0;
  if (Status s = OpenRegularFile(path, fd, size); !s) return s;
  FdCloser closer{fd};
  uint8_t magic[4] = {};
  const ssize_t got = ReadAt(fd, magic, sizeof magic, 0);
  if (got < 0)
    return Status::Fail(StatusKind::kIo, path + ": cannot read: " + std::strerror(errno));
  const auto n = static_cast<size_t>(got);
  if (!StartsAsPicture(magic, n)) {
    return Status::Fail(StatusKind::kNotThisFormat, path + ": " + kUnsupported);
  }
  const bool jpeg = n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
  const bool png = n >= 4 && std::memcmp(magic, "\x89PNG", 4) == 0;
  const bool gif = n >= 4 && std::memcmp(magic, "GIF8", 4) == 0;
  // Each format's signature differs from the others' (a BMP's is "BM" or the size of its
  // header), so the file is decoded by the one decoder its start names, straight from the
  // file in small pieces instead of a copy; one that is not quite such a file is no
  // picture, as for the decoders in turn.
  Status decoded = jpeg  ? DecodeJpegFile(fd, size, sink, limits, damage)
                   : png ? DecodePngFile(fd, size, sink, limits, damage)
                   : gif ? DecodeGifFile(fd, size, sink, limits, damage)
                         : DecodeBmpFile(fd, size, sink, limits, damage);
  if (decoded.kind() == StatusKind::kNotThisFormat)
    decoded = Status::Fail(StatusKind::kNotThisFormat, kUnsupported);
  if (!decoded && decoded.kind() != StatusKind::kCancelled) return decoded.WithPrefix(path + ": ");
  return decoded;
}

}  // namespace pictavo
