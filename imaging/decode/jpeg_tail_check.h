// Once a sink has its rows of a single-scan JPEG, the rest of the file is still read,
// without making pixels, so that damage below those rows fails the load as it fails the
// whole-picture one. Two forms that must come out the same failure: the plain one reads on
// in the decoder after the rows, decoding the entropy data; the other reads the file from
// its start, passing over the data where it can, on a thread of its own while the rows are
// decoded (so that the load does not wait for it after them) or, where no thread can be
// had, after the rows. The plain form serves only when there is no memory for the other.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/status.h"
#include "imaging/decode/jpeg_source.h"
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
  ~JpegTailCheck() { Finish(true); }

  // Sets up the check of the tail of `input` (decoded by `cinfo`, started, with rows up to
  // `endRow` wanted) when those rows stop above the last of a single-scan file, and starts
  // it on a thread of its own; where no thread can be had, Finish makes it after the rows.
  // False when there is no need, or no memory to spare: the decoder then reads on itself.
  bool Start(const JpegInput& input, jpeg_decompress_struct& cinfo, int endRow);

  // The plain form, after the rows, when Start declined: reads on to the end of a
  // single-scan file in `cinfo` (its last row into `row`, a buffer of its widest row),
  // failing through cinfo's error manager. Runs under the decoder's setjmp.
  static void ReadRestHere(jpeg_decompress_struct& cinfo, uint8_t* row);

  // Once the rows are done or have failed: waits for the thread, or makes the check here
  // when it has none. `stop` ends it early or skips it (the rows' decoding failed, whose
  // failure then is the first the whole picture meets).
  void Finish(bool stop);

  // After Finish: what the check met (failed and its message, the damage, a read error).
  bool failed() const { return check_.failed; }
  const char* message() const { return check_.message; }
  const char* damage() const { return check_.damage; }
  int readError() const { return check_.file.readError; }

 private:
  TailCheck check_;
  SideThread thread_;
  bool pending_ = false;  // set up, to be made by Finish on this thread
};

}  // namespace pictavo
