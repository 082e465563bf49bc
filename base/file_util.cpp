#include "base/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

Status OpenRegularFile(const std::string& path, int& fd, uint64_t& size, uint64_t maxBytes) {
  fd = -1;
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one forever. It has
  // no effect on a regular file, the only kind kept.
  const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (opened < 0) return Fail(path, "cannot open", errno);
  FdCloser closer{opened};
  struct stat st {};
  if (::fstat(opened, &st) != 0) return Fail(path, "cannot read", errno);
  if (S_ISDIR(st.st_mode)) return Fail(path, "cannot read", EISDIR);
  if (!S_ISREG(st.st_mode)) {
    const char* what = S_ISFIFO(st.st_mode)   ? "a pipe"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    return Status::Fail(StatusKind::kIo, path + ": not a regular file (" + what + ")");
  }
  const auto bytes = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
  if (bytes > maxBytes) {
    return Status::Fail(StatusKind::kTooLarge, path + ": file too large: " + std::to_string(bytes) +
                                                   " bytes, the limit is " +
                                                   std::to_string(maxBytes));
  }
  const int flags = ::fcntl(opened, F_GETFL);
  if (flags >= 0) (void)::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
  fd = opened;
  size = bytes;
  closer.fd = -1;
  return Status::Ok();
}

ssize_t ReadAt(int fd, uint8_t* into, size_t length, uint64_t offset) {
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, into + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

Status ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
  int fd = -1;
  uint64_t size = 0;
  if (Status s = OpenRegularFile(path, fd, size, maxBytes); !s) return s;
  FdCloser closer{fd};
  std::vector<uint8_t> data;
  try {
    data.reserve(static_cast<size_t>(size));
    uint8_t chunk[65536];
    // Read to the end rather than to the size: some regular files (in /proc) say 0. The
    // limit still holds for a file that grows while read.
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(path, "cannot read", errno);
      }
      if (n == 0) break;
      if (data.size() + static_cast<size_t>(n) > maxBytes) {
        return Status::Fail(StatusKind::kTooLarge, path + ": file too large: the limit is " +
                                                       std::to_string(maxBytes) + " bytes");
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

Status CheckOutputIsNotInput(const std::string& input, const std::string& output) {
  struct stat in {};
  struct stat out {};
  if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return Status::Ok();
  if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return Status::Ok();
  return Status::Fail(StatusKind::kInvalidArgument, output + ": the same file as the input " +
                                                        input + "; writing it would destroy it");
}

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes all of `bytes` to `fd`; 0 or the error.
int WriteAll(int fd, std::span<const uint8_t> bytes, bool full) {
  for (size_t done = 0; done < bytes.size();) {
    if (full) return ENOSPC;
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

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
  const bool full = OnSimulatedFullDisk(path);
  const bool replaces = ::stat(path.c_str(), &target) == 0;
  const bool flush = mode == WriteMode::kDurable && replaces;
  std::string temporary;
  const auto nextName = [&] {
    temporary =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  };
  int error = 0;
  bool named = false;
  // First an unnamed file: a kill while it is written leaves nothing behind. It is given a
  // name only once complete, for the rename (linkat cannot replace a file).
  const int unnamed = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    error = WriteAll(unnamed, bytes, full);
    // Flushing protects the file being replaced: without it a crash soon after the rename
    // could leave neither the old contents nor the new. A new file has nothing to lose and
    // skips the wait (as GLib's file replacement does).
    if (error == 0 && flush && ::fsync(unnamed) != 0) error = errno;
    const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
    // A new file takes its name at once; one that replaces another goes through a name of
    // its own and a rename.
    if (error == 0 && !replaces &&
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      ::close(unnamed);
      return Status::Ok();
    }
    if (error == 0) {
      for (int attempt = 0; attempt < 100 && !named; ++attempt) {
        nextName();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          named = true;
        } else if (errno != EEXIST) {
          break;  // no /proc: written again under a name below
        }
      }
    }
    ::close(unnamed);
    if (error != 0) return Fail(path, "cannot write", error);
  }
  if (!named) {
    int fd = -1;
    // A name of our own beside the target, so the rename stays within one file system.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      nextName();
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Fail(path, "cannot write", errno);
    error = WriteAll(fd, bytes, full);
    if (error == 0 && flush && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
  }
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
  const int error = WriteAll(fd, bytes, OnSimulatedFullDisk(path));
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
