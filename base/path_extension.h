// The one rule for a file's extension, which picks a reader.
#pragma once

#include <string_view>

namespace pictavo {

// True when the texts are equal once every ASCII letter is lower case.
constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The text after the last '.' of the whole path, empty when the path has none. A '.' in a
// folder name counts: "photos.old/tile" has the extension "old/tile", which names no
// format, so such a file is refused rather than guessed.
constexpr std::string_view PathExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
}

// True when the path's extension is `extension` in any case.
constexpr bool HasExtension(std::string_view path, std::string_view extension) {
  return EqualsIgnoreCase(PathExtension(path), extension);
}

}  // namespace pictavo
