// Once a sink has its rows of a single-scan JPEG, the rest of the file is still read,
// without making pixels, so that damage below those rows fails the load as it fails the
// whole-picture one. Two forms that must come out the same (the same failure, the same
// damage): the plain one reads on in the decoder after the rows; the other reads the file
// from its start on a thread of its own while the rows are decoded, so that the load does
// not wait for it after them.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/status.h"
#include "imaging/jpeg_source.h"
#include "imaging/run_beside.h"

namespace pictavo {

// A single-scan file read from its start to its end without making pixels, as the
// whole-picture path reads it, to learn whether that ends in an error.
struct TailCheck {
  JpegInput input;
  FileSource file;
  std::unique_ptr<uint8_t[]> chunk;  // the file source's buffer
  J_COLOR_SPACE outColorSpace = JCS_UNKNOWN;
  std::unique_ptr<uint8_t[]> row;  // the last row lands here
  std::atomic<bool> stop{false};
  bool failed = false;
  char message[JMSG_LENGTH_MAX] = {};
  const char* damage = nullptr;  // as ErrorManager's
  bool passedOver = false;       // PassOverScan went straight to the first marker
};

class JpegTailCheck {
 public:
  JpegTailCheck() = default;
  JpegTailCheck(const JpegTailCheck&) = delete;
  JpegTailCheck& operator=(const JpegTailCheck&) = delete;
  ~JpegTailCheck() { Join(true); }

  // Starts a thread that checks the tail of `input` (decoded by `cinfo`, started, with
  // rows up to `endRow` wanted), when those rows stop above the last of a single-scan
  // file. False, with no thread, when there is no need, or no thread or memory to spare.
  bool StartThread(const JpegInput& input, jpeg_decompress_struct& cinfo, int endRow);

  // The plain form, after the rows, when no thread was started: reads on to the end of a
  // single-scan file in `cinfo` (its last row into `row`, a buffer of its widest row),
  // failing through cinfo's error manager. Runs under the decoder's setjmp.
  static void ReadRestHere(jpeg_decompress_struct& cinfo, uint8_t* row);

  // Waits for the thread, if one runs; `stop` makes it end early (the rows' decoding
  // failed, whose failure then is the first the whole picture meets).
  void Join(bool stop);

  // After Join: what the thread met (failed and its message, the damage, a read error).
  bool failed() const { return check_.failed; }
  const char* message() const { return check_.message; }
  const char* damage() const { return check_.damage; }
  int readError() const { return check_.file.readError; }

 private:
  TailCheck check_;
  SideThread thread_;
};

}  // namespace pictavo
