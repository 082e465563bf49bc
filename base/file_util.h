// Whole-file reading and safe whole-file writing, shared by every module that touches disk.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"

namespace pictavo {

// No file this program reads legitimately is larger: a picture within the 32-bit storage
// limit, a bitmap or a database all stay below it. Reading stops here so that an endless
// stream cannot exhaust memory.
constexpr uint64_t kMaxReadBytes = (uint64_t{1} << 32) + 65536;

// A Palm file this program reads (a database, a bitmap) larger than this is refused before
// any byte of it is read: a background database is about 200 KB, and the handhelds that
// show one have 64 MB of memory for every database they hold.
constexpr uint64_t kMaxPalmFileBytes = uint64_t{64} << 20;

// Opens a file for reading, the one way every reader does: only a regular file is taken
// (a folder, FIFO, device or socket is refused at once, without waiting on a writer), and
// one larger than `maxBytes` is refused before anything is read. On success `fd` is open
// (the caller closes it) and `size` is the file's size. Reasons start with the path.
Status OpenRegularFile(const std::string& path, int& fd, uint64_t& size,
                       uint64_t maxBytes = kMaxReadBytes);

// Reads up to `length` bytes at `offset` of an open file into `into`, retrying where a
// signal interrupts: fewer only where the file ends first. Returns how many, or -1 with
// errno set when a read fails.
ssize_t ReadAt(int fd, uint8_t* into, size_t length, uint64_t offset);

// Reads a whole file, opened by OpenRegularFile. Reasons start with the path:
// "<path>: cannot open: <why>".
Status ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes,
                     uint64_t maxBytes = kMaxReadBytes);

// Fails (kInvalidArgument) when `output` is the file `input` names — the same device and
// inode, whatever path or link leads there — so that writing it cannot destroy the source.
// Ok when either does not exist yet.
Status CheckOutputIsNotInput(const std::string& input, const std::string& output);

// kDurable files are flushed to disk before they replace an existing file (a new file has
// nothing to protect); kScratch files (a job's temporary files, rewritten a moment later)
// never are, which saves the wait, and the file they replace is removed just before the
// rename, so for a moment there is none.
enum class WriteMode { kDurable, kScratch };

// Writes `bytes` into an unnamed file in the same folder (where the file system has them)
// that gets a name only when all was written, and renames it over `path`: a failure or a
// kill leaves no partial file and an older file untouched. Elsewhere the file is written
// under a temporary name beside `path` from the start. Only
// a regular file is replaced: a folder or a device at `path` is refused. Reasons start with
// the path: "<path>: cannot write: <why>".
Status WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                           WriteMode mode = WriteMode::kDurable);

// Writes `bytes` into the empty regular file already at `path`, in place: a program that
// created it and holds it open (a thumbnail service) reads the result through its own
// descriptor, which a rename would leave on the old, empty file. Refuses (kInvalidArgument)
// anything but an existing empty regular file, so nothing with contents is ever overwritten
// in place. A failure truncates the file to empty again. Reasons start with the path.
Status WriteIntoEmptyFile(const std::string& path, std::span<const uint8_t> bytes);

// WriteIntoEmptyFile where an empty regular file is already at `path`, else
// WriteFileAtomically: the way a picture for another program is written.
Status WriteFileForReader(const std::string& path, std::span<const uint8_t> bytes);

// Tests only: while set, every write of WriteFileAtomically to a path that starts with
// `folder` fails as it does when the disk holding that folder is full (ENOSPC); an empty
// `folder` ends it. No folder can be made full for every user on every machine, root
// included, so what users then see is tested through this.
void SimulateFullDiskForTesting(const std::string& folder);

}  // namespace pictavo
