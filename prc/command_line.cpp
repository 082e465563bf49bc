#include "prc/command_line.h"

#include <charconv>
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

// The shortest decimal text that reads back as this very float.
std::string ExactFloat(float value) {
  char text[32];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

}  // namespace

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
  line += " --gamma " + ExactFloat(settings.gamma);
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
