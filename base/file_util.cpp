#include "base/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace pictavo {
namespace {

Status Fail(const std::string& path, const char* what, int error) {
  return Status::Fail(StatusKind::kIo, path + ": " + what + ": " + std::strerror(error));
}

std::mutex fullFolderMutex;
std::string fullFolder;  // see SimulateFullDiskForTesting

bool OnSimulatedFullDisk(const std::string& path) {
  const std::lock_guard<std::mutex> lock(fullFolderMutex);
  return !fullFolder.empty() && path.starts_with(fullFolder);
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Status ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(path, "cannot open", errno);
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(path, "cannot read", errno);
  if (S_ISDIR(st.st_mode)) return Fail(path, "cannot read", EISDIR);
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    return Status::Fail(StatusKind::kIo, path + ": not a regular file");
  }
  std::vector<uint8_t> data;
  try {
    if (S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= maxBytes) {
      data.reserve(static_cast<size_t>(st.st_size));
    }
    uint8_t chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(path, "cannot read", errno);
      }
      if (n == 0) break;
      if (data.size() + static_cast<size_t>(n) > maxBytes) {
        return Status::Fail(StatusKind::kTooLarge, path + ": file too large");
      }
      data.insert(data.end(), chunk, chunk + n);
    }
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, path + ": cannot read: out of memory");
  } catch (const std::length_error&) {
    return Status::Fail(StatusKind::kTooLarge, path + ": file too large");
  }
  bytes = std::move(data);
  return Status::Ok();
}

Status WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                           WriteMode mode) {
  // The rename would put a regular file in the place of a device or a folder: writing the
  // picture "to /dev/full" as root would replace the device itself.
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    if (S_ISDIR(target.st_mode)) return Fail(path, "cannot write", EISDIR);
    return Status::Fail(StatusKind::kIo, path + ": cannot write: not a regular file");
  }
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  int fd = -1;
  // A name of our own beside the target, so the rename stays within one file system.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Fail(path, "cannot write", errno);
  int error = 0;
  const bool full = OnSimulatedFullDisk(path);
  for (size_t done = 0; error == 0 && done < bytes.size();) {
    if (full) errno = ENOSPC;
    const ssize_t n = full ? -1 : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  // Flushing protects the file being replaced: without it a crash soon after the rename
  // could leave neither the old contents nor the new. A new file has nothing to lose and
  // skips the wait (as GLib's file replacement does).
  struct stat existing {};
  const bool replaces = ::stat(path.c_str(), &existing) == 0;
  if (error == 0 && mode == WriteMode::kDurable && replaces && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  // A scratch file is removed before its successor takes its name: renaming over it would
  // make ext4 (auto_da_alloc) start writing the new file to disk at once, for every tile.
  if (error == 0 && mode == WriteMode::kScratch && replaces) ::unlink(path.c_str());
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Fail(path, "cannot write", error);
  }
  return Status::Ok();
}

Status WriteIntoEmptyFile(const std::string& path, std::span<const uint8_t> bytes) {
  // No O_CREAT: only a file someone made for us is written this way.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Fail(path, "cannot write", errno);
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(path, "cannot write", errno);
  if (!S_ISREG(st.st_mode) || st.st_size != 0) {
    return Status::Fail(StatusKind::kInvalidArgument,
                        path + ": cannot write in place: not an empty regular file");
  }
  int error = 0;
  const bool full = OnSimulatedFullDisk(path);
  for (size_t done = 0; error == 0 && done < bytes.size();) {
    if (full) errno = ENOSPC;
    const ssize_t n = full ? -1 : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (error != 0) {
    // Empty again rather than half a picture: the reader sees "no picture", not a broken one.
    if (::ftruncate(fd, 0) != 0) return Fail(path, "cannot write, and part of it is left", error);
    return Fail(path, "cannot write", error);
  }
  closer.fd = -1;
  if (::close(fd) != 0) return Fail(path, "cannot write", errno);
  return Status::Ok();
}

Status WriteFileForReader(const std::string& path, std::span<const uint8_t> bytes) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    return WriteIntoEmptyFile(path, bytes);
  }
  return WriteFileAtomically(path, bytes);
}

void SimulateFullDiskForTesting(const std::string& folder) {
  const std::lock_guard<std::mutex> lock(fullFolderMutex);
  fullFolder = folder;
}

}  // namespace pictavo
