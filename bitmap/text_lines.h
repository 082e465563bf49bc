// Lines of the text inputs: a line ends at a line feed or a carriage return; a carriage
// return directly followed by a line feed is one line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pictavo {

inline bool IsLineEnd(uint8_t c) { return c == '\n' || c == '\r'; }

// Length of the line end at `position` (0 when there is none).
inline size_t LineEndLength(std::span<const uint8_t> text, size_t position) {
  if (position >= text.size() || !IsLineEnd(text[position])) return 0;
  if (text[position] == '\r' && position + 1 < text.size() && text[position + 1] == '\n') {
    return 2;
  }
  return 1;
}

// The position just after the end of the line that holds `position`, or the text's end.
inline size_t NextLine(std::span<const uint8_t> text, size_t position) {
  while (position < text.size() && !IsLineEnd(text[position])) ++position;
  return position + LineEndLength(text, position);
}

}  // namespace pictavo
