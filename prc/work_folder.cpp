/*
 * Chooses where working files go: either a lasting folder, beside the program if writable and
 * otherwise in a cache, or a fresh temporary one that lives as long as its object.
 */
#include "prc/work_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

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

PrivateWorkFolder::PrivateWorkFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string parent = tmp && tmp[0] ? tmp : "/tmp";
  std::string pattern = parent + "/pictavo-XXXXXX";
  // mkdtemp replaces the X characters in place, so afterwards the pattern holds the real folder
  // name.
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

}  // namespace pictavo
