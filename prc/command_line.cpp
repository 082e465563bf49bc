#include "prc/command_line.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pictavo {
namespace {

const char* TargetWord(TargetDisplay targetDisplay) {
  switch (targetDisplay) {
    case TargetDisplay::kT3:
      return "t3";
    case TargetDisplay::kTE:
      return "te";
    default:
      return "both";
  }
}

}  // namespace

std::string ShortestFloatText(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // printf's "%.*e" with the fewest digits that read back. Its decimal point is the C
  // locale's, so only the digits and the exponent are taken from it, and the text read back
  // has no point at all: "d.ddde+X" as "dddde(X-3)". Nine digits always read back.
  const bool negative = std::signbit(value);
  std::string digits;
  int exponent = 0;
  for (int count = 1; count <= 9; ++count) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*e", count - 1, static_cast<double>(value));
    digits.clear();
    const char* at = text;
    for (; *at != '\0' && *at != 'e'; ++at) {
      if (*at >= '0' && *at <= '9') digits += *at;
    }
    exponent = *at == 'e' ? std::atoi(at + 1) : 0;
    const std::string plain = (negative ? "-" : "") + digits + "e" +
                              std::to_string(exponent - static_cast<int>(digits.size()) + 1);
    if (std::strtof(plain.c_str(), nullptr) == value) break;
  }
  // Written out plainly or with an exponent, whichever is shorter (plainly on a tie), as
  // std::to_chars writes it.
  const std::string sign = negative ? "-" : "";
  std::string mantissa = digits.substr(0, 1);
  if (digits.size() > 1) mantissa += "." + digits.substr(1);
  const std::string scientific = sign + mantissa + (exponent < 0 ? "e-" : "e+") +
                                 (std::abs(exponent) < 10 ? "0" : "") +
                                 std::to_string(std::abs(exponent));
  const int count = static_cast<int>(digits.size());
  std::string plain = sign;
  if (exponent >= count - 1) {
    // A whole number (every float this large is one): all of its digits, as "%.0f" has them.
    char whole[64];
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value));
    plain = whole;
  } else if (exponent < 0) {
    plain += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    const size_t point = static_cast<size_t>(exponent) + 1;
    plain += digits.substr(0, point) + "." + digits.substr(point);
  }
  return plain.size() <= scientific.size() ? plain : scientific;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string GenerateCommandLine(const GenerateRequest& request, const AdjustmentSettings& settings,
                                int offsetX, int offsetY) {
  std::string line = "pictavo-cli generate";
  // "--name=" keeps a Name that starts with '-' from being read as an option.
  line += " --name=" + ShellQuote(request.name);
  line += request.scheme == NamingScheme::kDatebook ? " --scheme datebook" : " --scheme t3agendabg";
  line += std::string(" --target ") + TargetWord(settings.targetDisplay);
  line += " --gamma " + ShortestFloatText(settings.gamma);
  line += " --brightness " + std::to_string(settings.brightness);
  line += " --contrast " + std::to_string(settings.contrast);
  if (settings.mask) line += " --mask";
  line += " --offset " + std::to_string(offsetX) + "," + std::to_string(offsetY);
  if (!request.outputFolder.empty()) line += " --output-dir=" + ShellQuote(request.outputFolder);
  // After "--" a picture whose name starts with '-' is still the picture.
  line += " -- " + ShellQuote(request.picturePath);
  return line;
}

}  // namespace pictavo
