#include "bitmap/xbm_converter.h"

#include <cstddef>
#include <string_view>
#include <utility>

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

// "static unsigned char %s = {" or "static char %s = {", as far as the name.
bool MatchDeclaration(std::span<const uint8_t> text, size_t line, std::string_view& name) {
  Scanner a(text, line);
  if (a.Literal("static") && (a.SkipSpace(), a.Literal("unsigned")) &&
      (a.SkipSpace(), a.Literal("char")) && a.Name(name, SIZE_MAX)) {
    return true;
  }
  Scanner b(text, line);
  return b.Literal("static") && (b.SkipSpace(), b.Literal("char")) && b.Name(name, SIZE_MAX);
}

// The four bits of a nibble reversed: XBM's leftmost pixel is bit 0, the Palm row's bit 7.
constexpr uint8_t kReversedNibble[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

}  // namespace

Status ConvertXbm(PalmBitmap& bitmap, std::span<const uint8_t> text) {
  int64_t width = 0;
  int64_t height = 0;
  bool declared = false;
  size_t values = text.size();
  PalmBitmap b;
  for (size_t line = 0; line < text.size(); line = NextLine(text, line)) {
    std::string_view name;
    int64_t number = 0;
    if (MatchDefine(text, line, name, number)) {
      if (Suffix(name) == "width") {
        width = number;
      } else if (Suffix(name) == "height") {
        height = number;
      }
    } else if (MatchDeclaration(text, line, name)) {
      if (Suffix(name) == "bits[]" && width > 0 && height > 0) {
        if (Status s = SizePalmBitmap(b, width, height, 1, 0); !s) {
          return s.WithPrefix("XBM: ");
        }
        declared = true;
        values = NextLine(text, line);
        break;
      }
    }
  }
  // Without it there would be a header whose pixels are missing.
  if (!declared) {
    return Status::Fail(StatusKind::kMalformed,
                        "XBM text has no bits[] declaration after a width and height");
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
