// The JPEG decoder reading an open file in pieces (DecodeJpegFile, the path every JPEG a
// user opens takes) over arbitrary bytes, put in a memory file. Uses the JPEG dictionary.
#include <sys/mman.h>
#include <unistd.h>

#include "decode_fuzz_common.h"

namespace {

// One memory file for the whole run, rewritten for each input.
int MemoryFile() {
  static const int fd = ::memfd_create("jpeg_file_fuzz", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo;
  const int fd = MemoryFile();
  if (::ftruncate(fd, 0) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ImageSink sink;
  if (fuzz::Examine(DecodeJpegFile(fd, size, sink, fuzz::FuzzLimits()))) fuzz::Touch(sink.image());
  return 0;
}
