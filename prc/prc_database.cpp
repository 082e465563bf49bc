/*
 * Builds a resource database in memory and serialises it. The header is held as its raw 78 bytes,
 * and the setters store big-endian values straight into it, so writing it is a plain copy. Write
 * checks the limits, fills in the count and lets WriteResources assign the offsets and append
 * table, gap and data. The default attributes 0x0058 lack the resource bit 0x0001, so
 * SetAttributes must supply it before Write will succeed.
 */
#include "prc/prc_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "base/byte_order.h"

namespace pictavo {
namespace {

// Fills the whole field: a longer text is cut to four characters, and a shorter one leaves no
// bytes of an earlier value behind.
void CopyFourCharacters(uint8_t* field, std::string_view text) {
  for (size_t i = 0; i < 4; ++i) field[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace

void PrcResource::SetType(std::string_view type) {
  for (size_t i = 0; i < 4; ++i) type_[i] = i < type.size() ? type[i] : '\0';
}

void PrcResource::SetId(int id) { StoreBe16(id_.data(), static_cast<unsigned>(id) & 0xFFFF); }

uint16_t PrcResource::GetId() const { return LoadBe16(id_.data()); }

void PrcResource::SetOffset(uint32_t offset) { StoreBe32(offset_.data(), offset); }

uint32_t PrcResource::GetOffset() const { return LoadBe32(offset_.data()); }

// The order of the inserts is the file's entry layout, 4 + 2 + 4 = 10 bytes, so the offset must be
// set before this is called.
void PrcResource::WriteEntry(std::vector<uint8_t>& out) const {
  out.insert(out.end(), type_.begin(), type_.end());
  out.insert(out.end(), id_.begin(), id_.end());
  out.insert(out.end(), offset_.begin(), offset_.end());
}

Status PrcResource::LoadData(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (Status s = ReadWholeFile(path, bytes); !s) return s;
  data_ = std::move(bytes);
  return Status::Ok();
}

PrcDatabase::PrcDatabase() : PrcDatabase(static_cast<int64_t>(std::time(nullptr))) {}

PrcDatabase::PrcDatabase(int64_t unixSeconds) {
  // The handheld's dates wrap in 32 bits (in 2040); the writer wraps with them.
  const uint32_t now = static_cast<uint32_t>(static_cast<uint64_t>(unixSeconds)) + kPalmEpochOffset;
  // Fields not stored here keep the zeros the header was initialised with, including name, type
  // and creator until their setters run.
  StoreBe16(header_.data() + kPrcAttributesAt, kPrcDefaultAttributes);
  StoreBe16(header_.data() + kPrcVersionAt, 1);
  StoreBe32(header_.data() + kPrcCreationDateAt, now);
  StoreBe32(header_.data() + kPrcModificationDateAt, now);
  StoreBe32(header_.data() + kPrcBackupDateAt, now);
}

void PrcDatabase::SetName(std::string_view name) {
  const size_t end = name.find('\0');
  if (end != std::string_view::npos) name = name.substr(0, end);
  if (name.size() > kPrcNameSize - 1) name = name.substr(0, kPrcNameSize - 1);
  // The whole field is cleared first, so a short name leaves no tail of a longer earlier one. As
  // at most 31 bytes are copied, the last byte stays zero and ends the name.
  std::fill_n(header_.begin(), kPrcNameSize, uint8_t{0});
  std::memcpy(header_.data(), name.data(), name.size());
}

void PrcDatabase::SetAttributes(unsigned attributes) {
  StoreBe16(header_.data() + kPrcAttributesAt, attributes & 0xFFFF);
}

uint16_t PrcDatabase::GetAttributes() const { return LoadBe16(header_.data() + kPrcAttributesAt); }

void PrcDatabase::SetType(std::string_view type) {
  CopyFourCharacters(header_.data() + kPrcTypeAt, type);
}

void PrcDatabase::SetCreator(std::string_view creator) {
  CopyFourCharacters(header_.data() + kPrcCreatorAt, creator);
}

bool PrcDatabase::AddResource(std::unique_ptr<PrcResource>& resource) {
  if (!resource) return false;
  try {
    // The empty slot is added first because only this step can run out of memory. The move into it
    // cannot fail, so ownership passes either completely or not at all.
    resources_.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  resources_.back() = std::move(resource);
  return true;
}

void PrcDatabase::WriteResources(std::vector<uint8_t>& out) {
  // The data starts after header, table and gap: with four resources the first offset is 40 + 78 +
  // 2 = 120. If that resource holds 1000 bytes, the second starts at 1120.
  uint64_t offset = kPrcEntrySize * resources_.size() + kPrcHeaderSize + kPrcGapSize;
  for (auto& r : resources_) {
    r->SetOffset(static_cast<uint32_t>(offset));
    offset += r->GetSize();
    r->WriteEntry(out);
  }
  out.insert(out.end(), kPrcGapSize, 0);
  // Must walk the resources in the same order as the loop above, or the offsets already written
  // would point at the wrong data.
  for (const auto& r : resources_) out.insert(out.end(), r->GetData().begin(), r->GetData().end());
}

Status PrcDatabase::Write(std::vector<uint8_t>& out) {
  if (!(GetAttributes() & kPrcResourceDatabase)) {
    return Status::Fail(StatusKind::kInvalidArgument,
                        "the database is not marked as a resource database");
  }
  if (resources_.size() > kPrcMaxResources) {
    return Status::Fail(StatusKind::kTooLarge, "more than 65535 resources");
  }
  uint64_t total = kPrcHeaderSize + kPrcEntrySize * resources_.size() + kPrcGapSize;
  for (const auto& r : resources_) total += r->GetSize();
  // Every offset (and the last resource's end) must fit the 32-bit offset field.
  if (total > UINT32_MAX)
    return Status::Fail(StatusKind::kTooLarge, "the database would exceed 4 GB");
  // The count is stored only here, so resources added or cleared earlier need not keep the header
  // up to date.
  StoreBe16(header_.data() + kPrcCountAt, static_cast<unsigned>(resources_.size()));
  try {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(total));
    bytes.insert(bytes.end(), header_.begin(), header_.end());
    WriteResources(bytes);
    // `out` is replaced only when the file is complete; a refusal or lack of memory leaves its old
    // content.
    out = std::move(bytes);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  return Status::Ok();
}

Status PrcDatabase::WriteToFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  // The database is serialised in full before the disk is touched, so a refused one never reaches
  // the target. Write knows no file name, so the path is put before its message here.
  if (Status s = Write(bytes); !s) return s.WithPrefix(path + ": ");
  return WriteFileAtomically(path, bytes);
}

}  // namespace pictavo
