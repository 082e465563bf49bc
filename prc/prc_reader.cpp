/*
 * Parses a resource database and works out what the file does not store: each resource's size,
 * which follows from where the next data begins. ParsePrcDatabase fills a local result and moves
 * it out at the end, so a failure leaves the caller's structure untouched. LooksLikePrcDatabase is
 * a cheaper test that ignores the offsets in the table, so bytes that pass it can still fail to
 * parse.
 */
#include "prc/prc_reader.h"

#include <algorithm>
#include <numeric>

#include "base/byte_order.h"
#include "prc/prc_format.h"

namespace pictavo {
Status ParsePrcDatabase(std::span<const uint8_t> bytes, PrcDatabaseInfo& info) {
  if (bytes.size() < kPrcHeaderSize) {
    return Status::Fail(StatusKind::kMalformed, "too short for a database header (" +
                                                    std::to_string(bytes.size()) + " bytes)");
  }
  const uint8_t* h = bytes.data();
  PrcDatabaseInfo d;
  // The search stops at 32 bytes, so a name without a terminating zero takes the whole field and
  // never runs into the attributes.
  const auto nameEnd = std::find(h, h + kPrcNameSize, uint8_t{0});
  d.name.assign(h, nameEnd);
  d.attributes = LoadBe16(h + kPrcAttributesAt);
  d.version = LoadBe16(h + kPrcVersionAt);
  d.creationDate = LoadBe32(h + kPrcCreationDateAt);
  d.modificationDate = LoadBe32(h + kPrcModificationDateAt);
  d.backupDate = LoadBe32(h + kPrcBackupDateAt);
  d.modificationNumber = LoadBe32(h + kPrcModificationNumberAt);
  d.appInfoOffset = LoadBe32(h + kPrcAppInfoAt);
  d.sortInfoOffset = LoadBe32(h + kPrcSortInfoAt);
  d.type.assign(h + kPrcTypeAt, h + kPrcTypeAt + 4);
  d.creator.assign(h + kPrcCreatorAt, h + kPrcCreatorAt + 4);
  d.uniqueIdSeed = LoadBe32(h + kPrcUniqueIdSeedAt);
  d.nextRecordListId = LoadBe32(h + kPrcNextRecordListAt);
  const size_t count = LoadBe16(h + kPrcCountAt);
  if (!(d.attributes & kPrcResourceDatabase)) {
    return Status::Fail(StatusKind::kUnsupported,
                        "not a resource database (attributes lack 0x0001)");
  }
  if (d.nextRecordListId != 0) {
    return Status::Fail(StatusKind::kUnsupported, "chained entry lists are not supported");
  }
  // The count has 16 bits, so the table ends at 78 + 10 * 65535 = 655428 at most and the sum
  // cannot overflow. The two-byte gap is not demanded: data may start directly after the table.
  const size_t tableEnd = kPrcHeaderSize + kPrcEntrySize * count;
  if (tableEnd > bytes.size()) {
    return Status::Fail(StatusKind::kMalformed, "the table of " + std::to_string(count) +
                                                    " resources runs past the end of the file");
  }
  d.resources.resize(count);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* e = h + kPrcHeaderSize + kPrcEntrySize * k;
    PrcResourceInfo& r = d.resources[k];
    r.type.assign(e + kPrcEntryTypeAt, e + kPrcEntryTypeAt + 4);
    r.id = LoadBe16(e + kPrcEntryIdAt);
    r.offset = LoadBe32(e + kPrcEntryOffsetAt);
    // An offset equal to the file size is accepted, as it marks an empty resource at the very end.
    // These bounds also keep the size subtraction below from going negative.
    if (r.offset < tableEnd || r.offset > bytes.size()) {
      return Status::Fail(StatusKind::kMalformed,
                          "resource " + std::to_string(k) + " has its data at offset " +
                              std::to_string(r.offset) + ", outside the file");
    }
  }
  // A resource's data runs to the next offset above or at it in file order (equal offsets
  // mean empty resources), the last one to the end of the file.
  std::vector<size_t> order(count);
  // Indices are sorted instead of the resources, so the result keeps the table's order. The sort
  // is stable, so among equal offsets the last entry in the table gets the bytes.
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&d](size_t a, size_t b) {
    return d.resources[a].offset < d.resources[b].offset;
  });
  // With offsets 140, 120, 120 in a file of 150 bytes, the order is entry 1, 2, 0. Their sizes
  // become 120 - 120 = 0, 140 - 120 = 20 and 150 - 140 = 10.
  for (size_t j = 0; j < count; ++j) {
    const uint64_t end = j + 1 < count ? d.resources[order[j + 1]].offset : bytes.size();
    PrcResourceInfo& r = d.resources[order[j]];
    r.size = static_cast<uint32_t>(end - r.offset);
  }
  info = std::move(d);
  return Status::Ok();
}

// The size check comes first because the reads after it rely on a full header. Type and creator
// are adjacent, so one loop covers both, and a table with no entries passes.
bool LooksLikePrcDatabase(std::span<const uint8_t> bytes) {
  if (bytes.size() < kPrcHeaderSize) return false;
  if (!(LoadBe16(bytes.data() + kPrcAttributesAt) & kPrcResourceDatabase)) return false;
  // The type and creator are printable characters in every database this program meets.
  for (size_t i = kPrcTypeAt; i < kPrcCreatorAt + 4; ++i) {
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
  }
  const size_t count = LoadBe16(bytes.data() + kPrcCountAt);
  return kPrcHeaderSize + kPrcEntrySize * count <= bytes.size();
}

}  // namespace pictavo
