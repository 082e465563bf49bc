// Finding a picture's format by content, and opening picture files: the one place that
// decides which decoder reads which bytes, and how a file's bytes reach it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "imaging/decoders.h"

namespace pictavo {
namespace {

constexpr const char* kUnsupported = "not a picture in a supported format (BMP, JPEG, GIF, PNG)";

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// A picture file's bytes, read straight into storage that comes from the kernel (in huge
// pages for a large file) rather than grown through a copy. Anything unusual (an error, a
// file that is not regular or whose size changes while read) returns false, and the caller
// then reads through ReadWholeFile, whose reasons the loaders give.
using FileBytes = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

bool ReadRegularFile(const std::string& path, FileBytes& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<uint64_t>(st.st_size) > kMaxReadBytes) {
    return false;
  }
  const auto size = static_cast<size_t>(st.st_size);
  try {
    bytes.resize(size + 1);  // one more, to see a file that grew
  } catch (const std::exception&) {
    return false;
  }
  size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got > size) return false;
  }
  if (got != size) return false;
  bytes.resize(size);
  return true;
}

// A regular file that starts as a JPEG does: only the JPEG decoder can take it (the other
// formats' signatures differ, and its first four bytes are no BMP header size), so it is
// decoded straight from the file in small pieces instead of from a copy of the whole file.
// Returns false, with nothing done, for any other file.
bool DecodeJpegFileAt(const std::string& path, RowSink& sink, std::string* damage,
                      const DecodeLimits& limits, Status& decoded) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  FdCloser closer{fd};
  struct stat st {};
  uint8_t magic[3] = {};
  const bool jpeg = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 3 &&
                    static_cast<uint64_t>(st.st_size) <= kMaxReadBytes &&
                    ::pread(fd, magic, sizeof magic, 0) == 3 && magic[0] == 0xFF &&
                    magic[1] == 0xD8 && magic[2] == 0xFF;
  if (jpeg) decoded = DecodeJpegFile(fd, static_cast<uint64_t>(st.st_size), sink, limits, damage);
  return jpeg;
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
  Status decoded = Status::Ok();
  if (!DecodeJpegFileAt(path, sink, damage, limits, decoded)) {
    FileBytes direct;
    std::vector<uint8_t> read;
    std::span<const uint8_t> bytes;
    if (ReadRegularFile(path, direct)) {
      bytes = direct;
    } else {
      if (Status s = ReadWholeFile(path, read); !s) return s;
      bytes = read;
    }
    decoded = DecodePicture(bytes, sink, limits, damage);
  }
  if (!decoded && decoded.kind() != StatusKind::kCancelled) return decoded.WithPrefix(path + ": ");
  return decoded;
}

}  // namespace pictavo
