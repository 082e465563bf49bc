// What the JPEG decoder and the check of a JPEG's tail share: libjpeg's error handling as
// this program wants it, and where the compressed bytes come from (memory, or a file read
// in small pieces).
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include <jpeglib.h>

namespace pictavo {

struct ErrorManager {
  jpeg_error_mgr pub;  // first, so that libjpeg's pointer is ours too
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  const char* damage = nullptr;  // the first damage a warning told of
  // Only an early end of the file counts as damage: set where the scan's data was passed
  // over, which makes the decoder warn of missing data that is not missing.
  bool onlyEndOfFile = false;
};

// Errors jump to err.jump with err.message set; warnings print nothing, but the first that
// tells of damage is kept.
void UseErrorManager(jpeg_decompress_struct& cinfo, ErrorManager& err);

// Where the compressed bytes come from: memory, or a file read in small pieces (a photo's
// whole file in fresh memory costs more to fault in than to decode a good part of it).
struct JpegInput {
  std::span<const uint8_t> bytes;
  int fd = -1;  // when >= 0, the file's first `size` bytes are read instead
  uint64_t size = 0;
};

constexpr size_t kFileChunk = 64 * 1024;

// A source reading the file with pread from its own offset (so that two decompressors can
// share the descriptor) and, at the end, behaving as libjpeg's memory source does: a
// warning and an inserted end-of-image marker, so the same bytes decode the same way.
struct FileSource {
  jpeg_source_mgr pub;  // first, so that libjpeg's pointer is ours too
  int fd = -1;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint8_t* buffer = nullptr;  // kFileChunk bytes
  int readError = 0;          // errno of a failed read
};

// Sets the decompressor's source; `file` (with its buffer) must outlive it.
void UseInput(jpeg_decompress_struct& cinfo, const JpegInput& input, FileSource& file);

}  // namespace pictavo
