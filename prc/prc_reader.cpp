#include "prc/prc_reader.h"

#include <algorithm>
#include <numeric>

#include "prc/prc_database.h"

namespace pictavo {
namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

Status ParsePrcDatabase(std::span<const uint8_t> bytes, PrcDatabaseInfo& info) {
  if (bytes.size() < kPrcHeaderSize) {
    return Status::Fail(StatusKind::kMalformed, "too short for a database header (" + std::to_string(bytes.size()) +
                        " bytes)");
  }
  const uint8_t* h = bytes.data();
  PrcDatabaseInfo d;
  const auto nameEnd = std::find(h, h + kPrcNameSize, uint8_t{0});
  d.name.assign(h, nameEnd);
  d.attributes = Be16(h + 32);
  d.version = Be16(h + 34);
  d.creationDate = Be32(h + 36);
  d.modificationDate = Be32(h + 40);
  d.backupDate = Be32(h + 44);
  d.modificationNumber = Be32(h + 48);
  d.appInfoOffset = Be32(h + 52);
  d.sortInfoOffset = Be32(h + 56);
  d.type.assign(h + 60, h + 64);
  d.creator.assign(h + 64, h + 68);
  d.uniqueIdSeed = Be32(h + 68);
  d.nextRecordListId = Be32(h + 72);
  const size_t count = Be16(h + 76);
  if (!(d.attributes & kPrcResourceDatabase)) {
    return Status::Fail(StatusKind::kUnsupported, "not a resource database (attributes lack 0x0001)");
  }
  if (d.nextRecordListId != 0) {
    return Status::Fail(StatusKind::kUnsupported, "chained entry lists are not supported");
  }
  const size_t tableEnd = kPrcHeaderSize + kPrcEntrySize * count;
  if (tableEnd > bytes.size()) {
    return Status::Fail(StatusKind::kMalformed, "the table of " + std::to_string(count) +
                        " resources runs past the end of the file");
  }
  d.resources.resize(count);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* e = h + kPrcHeaderSize + kPrcEntrySize * k;
    PrcResourceInfo& r = d.resources[k];
    r.type.assign(e, e + 4);
    r.id = Be16(e + 4);
    r.offset = Be32(e + 6);
    if (r.offset < tableEnd || r.offset > bytes.size()) {
      return Status::Fail(StatusKind::kMalformed, "resource " + std::to_string(k) + " has its data at offset " +
                          std::to_string(r.offset) + ", outside the file");
    }
  }
  // A resource's data runs to the next offset above or at it in file order (equal offsets
  // mean empty resources), the last one to the end of the file.
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&d](size_t a, size_t b) {
    return d.resources[a].offset < d.resources[b].offset;
  });
  for (size_t j = 0; j < count; ++j) {
    const uint64_t end = j + 1 < count ? d.resources[order[j + 1]].offset : bytes.size();
    PrcResourceInfo& r = d.resources[order[j]];
    r.size = static_cast<uint32_t>(end - r.offset);
  }
  info = std::move(d);
  return Status::Ok();
}

bool LooksLikePrcDatabase(std::span<const uint8_t> bytes) {
  if (bytes.size() < kPrcHeaderSize) return false;
  if (!(Be16(bytes.data() + 32) & kPrcResourceDatabase)) return false;
  // The type and creator are printable characters in every database this program meets.
  for (size_t i = 60; i < 68; ++i) {
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
  }
  const size_t count = Be16(bytes.data() + 76);
  return kPrcHeaderSize + kPrcEntrySize * count <= bytes.size();
}

}  // namespace pictavo
