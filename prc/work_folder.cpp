#include "prc/work_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

namespace pictavo {

std::string DefaultWorkFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::string folder = exe.parent_path().string();
    if (!folder.empty() && ::access(folder.c_str(), W_OK) == 0) return folder;
  }
  // An installed program's folder is not ours to write: the per-user cache serves.
  std::string cache;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // Only an absolute path is accepted; a relative one would depend on the current folder, so HOME
  // is tried instead.
  if (xdg && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
    cache = std::string(home) + "/.cache";
  } else {
    cache = std::filesystem::temp_directory_path(ec).string();
  }
  const std::string folder = cache + "/pictavo";
  std::filesystem::create_directories(folder, ec);
  return folder;
}

namespace {

constexpr std::string_view kPrefix = "pictavo-";

// The process that made a work folder named "pictavo-<pid>-XXXXXX", or 0 for any other name.
pid_t MakerOf(std::string_view name) {
  if (!name.starts_with(kPrefix)) return 0;
  name.remove_prefix(kPrefix.size());
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 6) return 0;
  long pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 4194304) return 0;  // above the kernel's pid limit
    pid = pid * 10 + (c - '0');
  }
  return static_cast<pid_t>(pid);
}

// Removes the work folders that runs of this user, killed before they could, left in
// `parent`: only folders of our own naming, owned by this user, whose process is gone.
void RemoveLeftFolders(const std::string& parent) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t pid = MakerOf(name);
    if (pid <= 0 || pid == ::getpid()) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to ask
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

}  // namespace

PrivateWorkFolder::PrivateWorkFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string parent = tmp && tmp[0] ? tmp : "/tmp";
  RemoveLeftFolders(parent);
  // The maker's pid in the name tells a later run whether the folder is still in use.
  std::string pattern =
      parent + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(pattern.data())) {
    path_ = pattern;
  } else {
    status_ = Status::Fail(StatusKind::kIo, parent + ": cannot create a work folder: " +
                                                std::string(std::strerror(errno)));
  }
}

PrivateWorkFolder::~PrivateWorkFolder() {
  // An empty path means the folder was never created, so there is nothing to remove.
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

WorkFolderLock::~WorkFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

Status WorkFolderLock::Acquire([[maybe_unused]] const std::string& folder,
                               [[maybe_unused]] const std::atomic<bool>& cancel) {
#ifndef __EMSCRIPTEN__  // the page's work folder is its own, in memory
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::Ok();
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) break;  // no locks on this file system: as alone
    if (cancel.load()) {
      ::close(fd);
      return Status::Fail(StatusKind::kCancelled, "cancelled");
    }
    // The other job's four tiles take milliseconds; polling keeps a cancel heard.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
#endif
  return Status::Ok();
}

}  // namespace pictavo
