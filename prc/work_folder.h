// Where the generation job writes its work files ("tmp.bmp", "tmp.bin"): the policy both
// front ends follow.
#pragma once

#include <atomic>
#include <string>

#include "base/status.h"

namespace pictavo {

// The program's own folder when writable, else the per-user cache folder. The window
// uses it: one job runs at a time there, and a second window waits for it (WorkFolderLock).
std::string DefaultWorkFolder();

// One job's hold on a shared work folder's files, from writing the first tile to clearing
// up: another job in the same folder (a second window) waits until it is let go, so that
// neither reads back the other's tiles. Let go when this goes away.
class WorkFolderLock {
 public:
  WorkFolderLock() = default;
  ~WorkFolderLock();
  WorkFolderLock(const WorkFolderLock&) = delete;
  WorkFolderLock& operator=(const WorkFolderLock&) = delete;

  // Waits until no other job holds `folder`; kCancelled when `cancel` is set meanwhile. A
  // folder that cannot be opened, or a file system without locks, is not an error here:
  // the job goes on as it would alone, and writing the files there says what is wrong.
  Status Acquire(const std::string& folder, const std::atomic<bool>& cancel);

 private:
  int fd_ = -1;
};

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
