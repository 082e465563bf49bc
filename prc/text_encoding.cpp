#include "prc/text_encoding.h"

#include <cstdint>

namespace pictavo {
namespace {

// Code points of bytes 0x80..0x9F; 0 where the code page defines none.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of a character, or 0 past the code page (no character is mapped to 0 but
// U+0000 itself, which nobody asks about: it is a control character).
int Windows1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == c) return 0x80 + i;
  }
  return -1;
}

char ToWindows1252(char32_t c) {
  const int b = Windows1252Byte(c);
  return b < 0 ? '?' : static_cast<char>(b);
}

// Three bytes are the longest form needed, since Windows1252ToUtf8 passes nothing above U+FFFD.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The character that starts at `at`, and how many bytes it takes; 0 bytes where they are
// not valid UTF-8 (a bad lead or follow byte, cut short, over-long, a surrogate).
size_t ReadUtf8(std::string_view utf8, size_t at, char32_t& c) {
  const auto lead = static_cast<uint8_t>(utf8[at]);
  size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
    minimum = 0x10000;
  }
  if (length == 0 || at + length > utf8.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(utf8[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

bool InWindows1252(char32_t c) { return Windows1252Byte(c) >= 0; }

bool DecodeUtf8(std::string_view utf8, std::u32string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const size_t length = ReadUtf8(utf8, i, c);
    if (length == 0) return false;
    out += c;
    i += length;
  }
  return true;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const size_t length = ReadUtf8(utf8, i, c);
    if (length == 0) {
      out += '?';
      ++i;  // resynchronise on the next byte
      continue;
    }
    out += ToWindows1252(c);
    i += length;
  }
  return out;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    char32_t c = b;
    if (b >= 0x80 && b < 0xA0) c = kHighControls[b - 0x80] ? kHighControls[b - 0x80] : 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace pictavo
