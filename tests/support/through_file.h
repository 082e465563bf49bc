// The decoders that read an open file in pieces, beside the same decoders on the bytes in
// memory: the bytes are put in a memory file, and both outcomes must be the same.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <string>

#include "imaging/decode/decoders.h"
#include "imaging/image.h"

namespace pictavo::fixtures {

using FileDecoder = Status (*)(int, uint64_t, RowSink&, const DecodeLimits&, std::string*);

struct Decoded {
  Status status = Status::Ok();
  std::string damage;
  Image image;  // set on success
};

inline Decoded DecodeInMemory(Decoder decoder, std::span<const uint8_t> bytes) {
  Decoded out;
  out.status = DecodeToImage(decoder, bytes, out.image, DecodeLimits{}, &out.damage);
  return out;
}

inline Decoded DecodeThroughFile(FileDecoder decoder, std::span<const uint8_t> bytes) {
  Decoded out;
  const int fd = ::memfd_create("through-file", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd < 0) return out;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    EXPECT_GT(n, 0);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ImageSink sink;
  out.status = decoder(fd, bytes.size(), sink, DecodeLimits{}, &out.damage);
  if (out.status) out.image = std::move(sink.image());
  ::close(fd);
  return out;
}

// The same failure (kind and reason) or the same picture to the bit, with the same damage.
inline void ExpectSameOutcome(const Decoded& inMemory, const Decoded& throughFile,
                              const std::string& what) {
  EXPECT_EQ(throughFile.status.kind(), inMemory.status.kind()) << what;
  EXPECT_EQ(throughFile.status.reason(), inMemory.status.reason()) << what;
  EXPECT_EQ(throughFile.damage, inMemory.damage) << what;
  if (!inMemory.status || !throughFile.status) return;
  const Image& a = inMemory.image;
  const Image& b = throughFile.image;
  ASSERT_EQ(b.width(), a.width()) << what;
  ASSERT_EQ(b.height(), a.height()) << what;
  ASSERT_EQ(b.bitsPerPixel(), a.bitsPerPixel()) << what;
  EXPECT_TRUE(
      std::equal(a.palette().begin(), a.palette().end(), b.palette().begin(), b.palette().end()))
      << what;
  EXPECT_TRUE(
      std::equal(a.Pixels().begin(), a.Pixels().end(), b.Pixels().begin(), b.Pixels().end()))
      << what;
  EXPECT_EQ(b.dpiX, a.dpiX) << what;
  EXPECT_EQ(b.dpiY, a.dpiY) << what;
}

}  // namespace pictavo::fixtures
