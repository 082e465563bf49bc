// A Palm OS resource database being built, and its writer; the layout is in prc_format.h.
// The data of the resources follows the table in the order they were added.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_util.h"
#include "base/status.h"
#include "prc/prc_format.h"

namespace pictavo {

class PrcResource {
 public:
  PrcResource() = default;

  void SetType(std::string_view type);  // four characters; a shorter text is zero-padded
  void SetId(int id);                   // its low 16 bits
  uint16_t GetId() const;
  std::array<char, 4> GetType() const { return type_; }
  void SetData(std::vector<uint8_t> data) { data_ = std::move(data); }
  // Reads the whole file; on failure the resource is unchanged and the reason says why.
  Status LoadData(const std::string& path);
  const std::vector<uint8_t>& GetData() const { return data_; }
  uint32_t GetSize() const { return static_cast<uint32_t>(data_.size()); }
  void SetOffset(uint32_t offset);
  uint32_t GetOffset() const;
  // Appends the 10-byte entry: type, id, offset, each as held.
  void WriteEntry(std::vector<uint8_t>& out) const;
  void FreeData() { std::vector<uint8_t>().swap(data_); }

 private:
  std::array<char, 4> type_ = {'X', 'X', 'X', 'X'};
  std::array<uint8_t, 2> id_ = {0, 0};            // big-endian
  std::array<uint8_t, 4> offset_ = {0, 0, 0, 0};  // big-endian
  std::vector<uint8_t> data_;
};

class PrcDatabase {
 public:
  // Takes the clock once: all three dates are this moment.
  PrcDatabase();
  // The same with a given time in seconds since 1970 (for reproducible files).
  explicit PrcDatabase(int64_t unixSeconds);

  // An 8-bit name (already in the handheld's code page); cut to 31 bytes, or at a zero.
  void SetName(std::string_view name);
  void SetAttributes(unsigned attributes);  // its low 16 bits
  uint16_t GetAttributes() const;
  void SetType(std::string_view type);
  void SetCreator(std::string_view creator);

  // Takes ownership when it returns true; on false (no memory) `resource` stays the
  // caller's, untouched.
  bool AddResource(std::unique_ptr<PrcResource>& resource);
  size_t ResourceCount() const { return resources_.size(); }
  const PrcResource& Resource(size_t i) const { return *resources_[i]; }

  // The whole file in memory. Refuses a database without the resource bit, more than
  // 65535 resources, or data that would put an offset beyond 32 bits.
  Status Write(std::vector<uint8_t>& out);
  // Writes the file under a temporary name in the target's folder, flushes it to disk and
  // renames it over the target only then: a failure leaves the target as it was and no
  // temporary file behind.
  Status WriteToFile(const std::string& path);
  // Appends the entries, the gap and the data (offsets filled in here).
  void WriteResources(std::vector<uint8_t>& out);
  void Clear() { resources_.clear(); }

  const std::array<uint8_t, kPrcHeaderSize>& header() const { return header_; }

 private:
  std::array<uint8_t, kPrcHeaderSize> header_{};
  std::vector<std::unique_ptr<PrcResource>> resources_;
};

}  // namespace pictavo
