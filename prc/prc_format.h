// The facts of a Palm OS resource database (.prc/.pdb), shared by the writer and the
// reader. Layout (big-endian):
//
//   offset        size  field
//   0             32    name, zero-terminated, at most 31 characters
//   32            2     attributes (0x0001: resource database)
//   34            2     version (1)
//   36            4     creation date       } seconds since 1904-01-01
//   40            4     modification date   }
//   44            4     last backup date    }
//   48            4     modification number (0)
//   52            4     application info offset (0)
//   56            4     sort info offset (0)
//   60            4     type
//   64            4     creator
//   68            4     unique id seed (0)
//   72            4     next record list id (0: no chained entry list)
//   76            2     resource count
//   78 + 10k      10    entry k: type (4), id (2), offset of its data (4)
//   78 + 10N      2     zero gap
//   80 + 10N      ...   the resources' data, back to back
#pragma once

#include <cstddef>
#include <cstdint>

namespace pictavo {

constexpr size_t kPrcNameSize = 32;
constexpr size_t kPrcAttributesAt = 32;
constexpr size_t kPrcVersionAt = 34;
constexpr size_t kPrcCreationDateAt = 36;
constexpr size_t kPrcModificationDateAt = 40;
constexpr size_t kPrcBackupDateAt = 44;
constexpr size_t kPrcModificationNumberAt = 48;
constexpr size_t kPrcAppInfoAt = 52;
constexpr size_t kPrcSortInfoAt = 56;
constexpr size_t kPrcTypeAt = 60;
constexpr size_t kPrcCreatorAt = 64;
constexpr size_t kPrcUniqueIdSeedAt = 68;
constexpr size_t kPrcNextRecordListAt = 72;
constexpr size_t kPrcCountAt = 76;
constexpr size_t kPrcHeaderSize = 78;

// An entry of the resource table, offsets from its start.
constexpr size_t kPrcEntryTypeAt = 0;
constexpr size_t kPrcEntryIdAt = 4;
constexpr size_t kPrcEntryOffsetAt = 6;
constexpr size_t kPrcEntrySize = 10;
constexpr size_t kPrcGapSize = 2;

constexpr size_t kPrcMaxResources = 0xFFFF;  // the count field has 16 bits
constexpr uint16_t kPrcDefaultAttributes = 0x0058;
constexpr uint16_t kPrcResourceDatabase = 0x0001;
// Seconds from 1904-01-01 (the handheld's epoch) to 1970-01-01.
constexpr uint32_t kPalmEpochOffset = 2082844800u;

}  // namespace pictavo
