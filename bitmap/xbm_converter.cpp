#include "bitmap/xbm_converter.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "bitmap/text_lines.h"

namespace pictavo {
namespace {

// Formatted-input matching over the rest of the text (never past its end): white space
// before a name or number may run over line ends, as it does for scanf.
class Scanner {
 public:
  Scanner(std::span<const uint8_t> text, size_t position) : text_(text), pos_(position) {}

  bool Literal(std::string_view word) {
    if (text_.size() - pos_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      if (text_[pos_ + i] != static_cast<uint8_t>(word[i])) return false;
    }
    pos_ += word.size();
    return true;
  }
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  // Like %Ns: skips white space, then takes up to maxLength non-space characters (one at
  // least).
  bool Name(std::string_view& name, size_t maxLength) {
    SkipSpace();
    const size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_]) && pos_ - start < maxLength) ++pos_;
    if (pos_ == start) return false;
    name = std::string_view(reinterpret_cast<const char*>(text_.data()) + start, pos_ - start);
    return true;
  }
  // Like %d; a number too large for 32 bits saturates.
  bool Decimal(int64_t& value) {
    SkipSpace();
    bool negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      negative = text_[pos_] == '-';
      ++pos_;
    }
    if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return false;
    value = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      if (value <= INT32_MAX) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (value > INT32_MAX) value = INT32_MAX;
    if (negative) value = -value;
    return true;
  }

  size_t position() const { return pos_; }

  static bool IsSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

 private:
  std::span<const uint8_t> text_;
  size_t pos_;
};

// The part of a name after its last '_' (the whole name when it has none).
std::string_view Suffix(std::string_view name) {
  const size_t underscore = name.rfind('_');
  return underscore == std::string_view::npos ? name : name.substr(underscore + 1);
}

// "#define %79s %d"
bool MatchDefine(std::span<const uint8_t> text, size_t line, std::string_view& name,
                 int64_t& value) {
  Scanner s(text, line);
  return s.Literal("#define") && s.Name(name, 79) && s.Decimal(value);
}

// "static unsigned char %s = {", "static char %s = {" or, in the X10 form of 16-bit
// values, "static short %s = {" (also "unsigned short"), as far as the name. `end` is
// where the name ends.
bool MatchDeclaration(std::span<const uint8_t> text, size_t at, std::string_view& name,
                      bool& shorts, size_t& end) {
  for (const bool isUnsigned : {true, false}) {
    for (const char* type : {"char", "short"}) {
      Scanner a(text, at);
      if (a.Literal("static") && (!isUnsigned || (a.SkipSpace(), a.Literal("unsigned"))) &&
          (a.SkipSpace(), a.Literal(type)) && a.Name(name, SIZE_MAX)) {
        shorts = type[0] == 's';
        end = a.position();
        return true;
      }
    }
  }
  return false;
}

// Where a #define or a declaration may start: the text's start, or after white space or a
// ';' (a one-line file holds them all on one line).
bool StartsWord(std::span<const uint8_t> text, size_t at) {
  return at == 0 || Scanner::IsSpace(text[at - 1]) || text[at - 1] == ';';
}

uint8_t Reversed(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The X10 form's values: each 16-bit value is 16 pixels, its bit 0 the leftmost, and a row
// is a whole number of them, as a Palm row is. False when the list is not closed.
bool ReadShorts(std::span<const uint8_t> text, size_t from, std::vector<uint8_t>& data) {
  size_t o = 0;
  size_t i = from;
  while (i < text.size()) {
    const uint8_t c = text[i];
    if (c == '}') return true;
    if (!Scanner::IsDigit(c)) {
      ++i;
      continue;
    }
    uint32_t v = 0;
    int base = 10;
    if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      base = 16;
      i += 2;
    }
    for (; i < text.size(); ++i) {
      uint8_t d = text[i];
      if (d >= 'A' && d <= 'F') d = static_cast<uint8_t>(d - 'A' + 'a');
      uint32_t digit = 0;
      if (Scanner::IsDigit(d)) {
        digit = uint32_t{d} - '0';
      } else if (base == 16 && d >= 'a' && d <= 'f') {
        digit = uint32_t{d} - 'a' + 10;
      } else {
        break;
      }
      v = (v * static_cast<uint32_t>(base) + digit) & 0xFFFF;
    }
    if (o + 1 < data.size()) {
      data[o++] = Reversed(static_cast<uint8_t>(v & 0xFF));
      data[o++] = Reversed(static_cast<uint8_t>(v >> 8));
    }
  }
  return false;
}

// The four bits of a nibble reversed: XBM's leftmost pixel is bit 0, the Palm row's bit 7.
constexpr uint8_t kReversedNibble[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

}  // namespace

Status ConvertXbm(PalmBitmap& bitmap, std::span<const uint8_t> text) {
  int64_t width = 0;
  int64_t height = 0;
  bool haveWidth = false;
  bool haveHeight = false;
  bool declared = false;
  bool shorts = false;
  size_t values = text.size();
  PalmBitmap b;
  for (size_t at = 0; at < text.size() && !declared; ++at) {
    if (text[at] != '#' && text[at] != 's') continue;
    if (!StartsWord(text, at)) continue;
    std::string_view name;
    int64_t number = 0;
    size_t end = 0;
    if (MatchDefine(text, at, name, number)) {
      if (Suffix(name) == "width") {
        width = number;
        haveWidth = true;
      } else if (Suffix(name) == "height") {
        height = number;
        haveHeight = true;
      }
    } else if (MatchDeclaration(text, at, name, shorts, end) && Suffix(name) == "bits[]") {
      if (!haveWidth || !haveHeight) {
        return Status::Fail(StatusKind::kMalformed,
                            "XBM: the bits[] declaration comes before a width and height");
      }
      if (width <= 0 || height <= 0) {
        return Status::Fail(StatusKind::kMalformed, "XBM: the size " + std::to_string(width) + "x" +
                                                        std::to_string(height) + " is not a size");
      }
      if (Status s = SizePalmBitmap(b, width, height, 1, 0); !s) return s.WithPrefix("XBM: ");
      declared = true;
      // The values start after the '{', on the declaration's own line or a later one.
      values = end;
      while (values < text.size() && text[values] != '{') ++values;
      if (values < text.size()) ++values;
    }
  }
  // Without it there would be a header whose pixels are missing.
  if (!declared) {
    return Status::Fail(StatusKind::kMalformed,
                        "XBM text has no bits[] declaration after a width and height");
  }
  if (shorts) {
    if (!ReadShorts(text, values, b.data)) {
      return Status::Fail(StatusKind::kMalformed,
                          "XBM values are not closed by '}' (the file is cut off)");
    }
    bitmap = std::move(b);
    return Status::Ok();
  }

  const size_t dataSize = b.data.size();
  const size_t rowBytes = static_cast<size_t>(b.rowBytes);
  const bool xbmRowIsShorter = width % 16 >= 1 && width % 16 <= 8;
  uint32_t v = 0;
  size_t o = 0;
  bool closed = false;
  for (size_t i = values; i < text.size(); ++i) {
    uint8_t c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c == ',' || c == '}') {
      if (c == '}') closed = true;
      if (o < dataSize) {
        b.data[o++] = static_cast<uint8_t>(v);
        // An XBM row has one byte fewer than a Palm row, whose last byte stays 0.
        if (xbmRowIsShorter && o % rowBytes == rowBytes - 1) ++o;
      }
      v = 0;
    } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
      const uint32_t d = c <= '9' ? uint32_t{c} - '0' : uint32_t{c} - 'a' + 10;
      v = ((uint32_t{kReversedNibble[d]} << 4) + (v >> 4)) & 0xFFFFFFFF;
    }
  }
  if (!closed)
    return Status::Fail(StatusKind::kMalformed,
                        "XBM values are not closed by '}' (the file is cut off)");
  bitmap = std::move(b);
  return Status::Ok();
}

}  // namespace pictavo
