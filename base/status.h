// A result that says whether an operation worked and, if not, what kind of failure it was
// and why. No exceptions cross module boundaries; callers examine these, and decide by
// kind(), never by the wording of reason().
//
// Who names the file: the function that opens a file (it takes the path) starts its
// reasons with that path, "<path>: <why>"; the functions it hands the bytes to never name
// it. So a caller of a path-taking function shows its reason as it stands, and a caller of
// a bytes-taking function puts the path in front itself.
#pragma once

#include <string>
#include <utility>

namespace pictavo {

enum class StatusKind {
  kOk,
  kNotThisFormat,    // the bytes are some other kind of file (a wrong extension or magic)
  kMalformed,        // the right format, but broken: cut short, inconsistent, out of range
  kUnsupported,      // well-formed, but a variant this program does not read
  kTooLarge,         // beyond a limit set to keep memory and header fields in bounds
  kInvalidArgument,  // the caller asked for something impossible (an option, a Name)
  kOutOfMemory,
  kIo,  // the file system refused: opening, reading, writing, renaming
  kCancelled,
  kInternal,  // a broken promise inside the program: a bug, never bad input
};

// The kind as a short stable word, for answers other programs read (the page's worker).
inline const char* KindName(StatusKind kind) {
  switch (kind) {
    case StatusKind::kOk:
      return "ok";
    case StatusKind::kNotThisFormat:
      return "not-this-format";
    case StatusKind::kMalformed:
      return "malformed";
    case StatusKind::kUnsupported:
      return "unsupported";
    case StatusKind::kTooLarge:
      return "too-large";
    case StatusKind::kInvalidArgument:
      return "invalid-argument";
    case StatusKind::kOutOfMemory:
      return "out-of-memory";
    case StatusKind::kIo:
      return "io";
    case StatusKind::kCancelled:
      return "cancelled";
    case StatusKind::kInternal:
      return "internal";
  }
  return "internal";
}

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  static Status Fail(StatusKind kind, std::string reason) {
    return Status(kind, std::move(reason));
  }

  bool ok() const { return kind_ == StatusKind::kOk; }
  explicit operator bool() const { return ok(); }
  StatusKind kind() const { return kind_; }
  const std::string& reason() const { return reason_; }

  // The same failure with `prefix` in front of its reason (a path, "tile 2: ").
  Status WithPrefix(const std::string& prefix) const {
    return ok() ? *this : Status(kind_, prefix + reason_);
  }

 private:
  Status() = default;
  Status(StatusKind kind, std::string reason)
      : kind_(kind == StatusKind::kOk ? StatusKind::kInternal : kind), reason_(std::move(reason)) {}

  StatusKind kind_ = StatusKind::kOk;
  std::string reason_;
};

}  // namespace pictavo
