// What several commands share: the one failure line, and the picture options of the
// commands that prepare a picture as the window does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/status.h"
#include "imaging/image.h"
#include "imaging/prepare/fit.h"
#include "imaging/prepare/prepare.h"

namespace pictavo::cli {

// Print "pictavo-cli: <reason>" on stderr and return the failure exit status. The caller
// knows who named the file (see base/status.h): the reason of a function that took the path
// already names it and goes to the first form; a reason about the bytes of a file the
// command read itself gets that file in front. Nothing else is put in front of a reason.
int Fail(const std::string& reason);
int Fail(const std::string& file, const std::string& reason);
// Print "pictavo-cli: warning: <what>" on stderr; the command goes on.
void Warn(const std::string& what);

// The control character that starts at `text[i]` of UTF-8 text: C0, DEL, or C1 (two
// bytes, C2 80 to C2 9F; some terminals act on those too). Returns its code and sets
// `length`, or returns -1.
int ControlAt(const std::string& text, size_t i, size_t& length);

// Text from a file or from the user as printed to a terminal: control characters shown as
// \xNN (or \uNNNN for C1), so that none acts on the terminal. Fail and Warn print through it.
std::string Printable(const std::string& utf8);

// The picture and the window's adjustments; defaults are the window's start position.
struct PictureOptions {
  std::string picture;
  TargetDisplay target = TargetDisplay::kBoth;
  float gamma = GammaFromPosition(kSliderStart);
  int32_t brightness = BrightnessFromPosition(kSliderStart);
  int32_t contrast = ContrastFromPosition(kSliderStart);
  bool mask = false;
  // Which part of a picture that does not fit the square is kept (default left and top).
  FitPlacement placement;
};

void AddPictureOptions(CLI::App& command, PictureOptions& options);

// The text in lower case (ASCII).
std::string Lowered(std::string text);
// Accepts one of `words`, in any case; the message lists them.
CLI::Validator OneOf(const std::vector<std::string>& words);

// A picture output named by its extension, in any case.
enum class OutputFormat { kNone, kBmp, kPng };
OutputFormat FormatOf(const std::string& path);
// Accepts a path ending in .bmp or .png.
CLI::Validator BmpOrPngPath();
// Saves the picture in the format `path` names (BMP or PNG); reasons name the path.
Status SavePicture(const Image& picture, const std::string& path);

// Loads the picture and prepares it as the window's first preparation of a newly loaded
// picture does. A failed load names the picture; a failed preparation (out of memory)
// names no file. A picture that was only partly readable is prepared all the same, after
// one warning line on stderr.
Status LoadAndPrepare(const PictureOptions& options, Image& prepared);

}  // namespace pictavo::cli
