// Reads a Palm OS resource database (.prc/.pdb) from bytes: the header fields, the entries
// and each resource's byte range, all checked against the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"

namespace pictavo {

struct PrcResourceInfo {
  std::string type;  // four characters as stored
  uint16_t id = 0;
  uint32_t offset = 0;  // of its data from the start of the file
  uint32_t size = 0;    // up to the next resource's data (or the end of the file)
};

struct PrcDatabaseInfo {
  std::string name;  // the bytes before the first zero (Windows-1252)
  uint16_t attributes = 0;
  uint16_t version = 0;
  uint32_t creationDate = 0;  // seconds since 1904
  uint32_t modificationDate = 0;
  uint32_t backupDate = 0;
  uint32_t modificationNumber = 0;
  uint32_t appInfoOffset = 0;
  uint32_t sortInfoOffset = 0;
  std::string type;
  std::string creator;
  uint32_t uniqueIdSeed = 0;
  uint32_t nextRecordListId = 0;
  std::vector<PrcResourceInfo> resources;
};

// Fails on anything that is not a resource database whose entries and data lie inside
// `bytes`.
Status ParsePrcDatabase(std::span<const uint8_t> bytes, PrcDatabaseInfo& info);

// True when the bytes start like a resource database: a plausible header with the
// resource bit and an entry table that fits.
bool LooksLikePrcDatabase(std::span<const uint8_t> bytes);

}  // namespace pictavo
