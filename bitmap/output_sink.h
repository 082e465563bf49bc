// The writer's output primitives: big-endian appends to a byte sink, counting what this
// bitmap has written so that padding aligns the length of the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_order.h"

namespace pictavo {

class OutputSink {
 public:
  // Appends to `out`; bytesWritten counts from out's current end.
  explicit OutputSink(std::vector<uint8_t>& out) : out_(out), start_(out.size()) {}

  void WriteBytes(std::span<const uint8_t> block) {
    out_.insert(out_.end(), block.begin(), block.end());
  }
  void WriteByte(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
  void WriteWord(uint32_t v) {
    uint8_t b[2];
    StoreBe16(b, v);
    WriteBytes(b);
  }
  void WriteLong(uint32_t v) {
    uint8_t b[4];
    StoreBe32(b, v);
    WriteBytes(b);
  }
  // Zero bytes until bytesWritten is a multiple of `alignment` (2 or 4).
  void PadOutput(uint32_t alignment) {
    while (bytesWritten() % alignment != 0) WriteByte(0);
  }

  uint32_t bytesWritten() const { return static_cast<uint32_t>(out_.size() - start_); }

  // Reading back and patching what was written, positions counted like bytesWritten.
  std::span<const uint8_t> Written() const {
    return std::span<const uint8_t>(out_).subspan(start_);
  }
  void PatchLong(size_t position, uint32_t v) { StoreBe32(&out_[start_ + position], v); }
  void PatchWord(size_t position, uint32_t v) { StoreBe16(&out_[start_ + position], v); }

 private:
  std::vector<uint8_t>& out_;
  size_t start_;
};

}  // namespace pictavo
