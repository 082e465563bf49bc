// Where the generation job writes its work files ("tmp.bmp", "tmp.bin"): the policy both
// front ends follow.
#pragma once

#include <string>

#include "base/status.h"

namespace pictavo {

// The program's own folder when writable, else the per-user cache folder. The window
// uses it: one job runs at a time there.
std::string DefaultWorkFolder();

// A work folder of one run's own under $TMPDIR (else /tmp), removed with what it holds
// when this goes away, so that runs in parallel never share the work files. The command
// line uses it. Its name holds the process id, so that the folders of a run that was
// killed are removed by the next one (only this user's, only when that process is gone).
class PrivateWorkFolder {
 public:
  PrivateWorkFolder();
  ~PrivateWorkFolder();
  PrivateWorkFolder(const PrivateWorkFolder&) = delete;
  PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;

  // Ok when the folder was made; otherwise path() is empty and the reason names the folder
  // it was to be made in.
  const Status& status() const { return status_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  Status status_ = Status::Ok();
};

}  // namespace pictavo
