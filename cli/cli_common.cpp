/*
 * Messages pass through Printable, which asks ControlAt about the text position by position,
 * before they reach stderr. The rest carries a picture from the command line to a file.
 * AddPictureOptions ties the options to a PictureOptions that is filled while CLI11 parses, and
 * LoadAndPrepare later turns it into adjustment settings and a prepared image. SavePicture chooses
 * the encoder with the same FormatOf that BmpOrPngPath uses to accept a path, so a path should be
 * accepted before it is saved to.
 */
#include "cli/cli_common.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "cli/commands.h"
#include "imaging/encode/image_save.h"
#include "imaging/prepare/fit.h"

namespace pictavo::cli {

// `i` must be an index into `text`. `length` is set to 1 even when the result is -1, so Printable
// can step on by it in either case.
int ControlAt(const std::string& text, size_t i, size_t& length) {
  // With a signed char, bytes from 0x80 up would be negative and pass the test below 0x20.
  const auto c = static_cast<unsigned char>(text[i]);
  length = 1;
  if (c < 0x20 || c == 0x7F) return c;
  // U+0080 to U+009F are encoded as C2 and then a byte equal to the code, so C2 85 gives 0x85 with
  // length 2, while C2 A0, a no-break space, gives -1. A byte 80 to 9F without C2 in front is not
  // reported, since it can be the tail of a longer character, as in E2 80 93.
  if (c == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) {
      length = 2;
      return next;
    }
  }
  return -1;
}

std::string Printable(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    size_t length = 1;
    if (const int control = ControlAt(utf8, i, length); control >= 0) {
      char buf[16];
      std::snprintf(buf, sizeof buf, length == 1 ? "\\x%02X" : "\\u%04X",
                    static_cast<unsigned>(control));
      out += buf;
    } else {
      out += utf8[i];
    }
    i += length;
  }
  return out;
}

int Fail(const std::string& reason) {
  // A line feed in the reason comes out as \x0A, which keeps the message on one line.
  std::fprintf(stderr, "pictavo-cli: %s\n", Printable(reason).c_str());
  return kExitFailure;
}

int Fail(const std::string& file, const std::string& reason) { return Fail(file + ": " + reason); }

void Warn(const std::string& what) {
  std::fprintf(stderr, "pictavo-cli: warning: %s\n", Printable(what).c_str());
}

std::string Lowered(std::string text) {
  // std::tolower is only defined for EOF and values an unsigned char can hold, hence the parameter
  // type.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

CLI::Validator OneOf(const std::vector<std::string>& words) {
  std::string list;
  for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
  // The validator outlives this call, so it keeps its own copies of the words and the list. Only
  // the typed text is lowered, so `words` must be lower case; the text itself stays as typed, and
  // an option's callback has to lower it again.
  return CLI::Validator(
      [words, list](std::string& text) {
        return std::find(words.begin(), words.end(), Lowered(text)) != words.end()
                   ? std::string()
                   : "must be one of " + list + ", got \"" + text + "\"";
      },
      "");
}

OutputFormat FormatOf(const std::string& path) {
  // Searching for the slash as well keeps a dot in a directory name from counting: "a.png/out"
  // stops at the slash and gives kNone, while "a.b/out.PNG" stops at the last dot and gives kPng.
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return OutputFormat::kNone;
  const std::string ext = Lowered(path.substr(dot + 1));
  if (ext == "bmp") return OutputFormat::kBmp;
  if (ext == "png") return OutputFormat::kPng;
  return OutputFormat::kNone;
}

CLI::Validator BmpOrPngPath() {
  return CLI::Validator(
      [](std::string& path) {
        return FormatOf(path) != OutputFormat::kNone
                   ? std::string()
                   : "the output must end in .bmp or .png: \"" + path + "\"";
      },
      "FILE.bmp|FILE.png");
}

Status SavePicture(const Image& picture, const std::string& path) {
  // Whatever is not .bmp is written as PNG, even a path for which FormatOf gives kNone.
  return FormatOf(path) == OutputFormat::kBmp ? ImageSaveBmp(picture, path)
                                              : ImageSavePng(picture, path);
}

namespace {

// The range the window's sliders give: beyond it the formulas do what they were not made
// for (contrast past -100 turns the picture over).
CLI::Validator InRange(const std::string& what, int32_t low, int32_t high) {
  return CLI::Validator(
      [what, low, high](std::string& text) {
        // Reading into 64 bits lets a number such as 3000000000 be read and then refused by the
        // range test, before the option stores it in an int32_t.
        int64_t v = 0;
        const bool number = CLI::detail::lexical_cast(text, v);
        return number && v >= low && v <= high
                   ? std::string()
                   : what + " must be from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", got \"" + text + "\"";
      },
      "");
}

}  // namespace

// The options and their callbacks refer to `o` itself, so it must stay alive until parsing is
// over. An option that is not given leaves its field at the default.
void AddPictureOptions(CLI::App& command, PictureOptions& o) {
  command.add_option("PICTURE", o.picture, "BMP, JPEG, GIF or PNG picture")->required();
  command
      .add_option_function<std::string>(
          "--target",
          [&o](const std::string& word) {
            const std::map<std::string, TargetDisplay> targets{{"t3", TargetDisplay::kT3},
                                                               {"te", TargetDisplay::kTE},
                                                               {"both", TargetDisplay::kBoth}};
            // `at` throws for an unknown word; the OneOf check runs first and lets only the keys
            // of this map through.
            o.target = targets.at(Lowered(word));
          },
          "t3 (480x480), te (320x320) or both (default both, which prepares as t3)")
      ->type_name("t3|te|both")
      ->check(OneOf({"t3", "te", "both"}));
  // Read straight to a float (the text rounded once), so that the shortest text of a
  // float, as the window's "Copy as command line" writes it, gives back that very float.
  command
      .add_option_function<std::string>(
          "--gamma",
          [&o](const std::string& text) { o.gamma = std::strtof(text.c_str(), nullptr); },
          "gamma, greater than 0 (default 1.0043902, the start position of the "
          "window's slider)")
      ->type_name("FLOAT")
      ->check(CLI::Validator(
          [](std::string& text) {
            float g = 0.0f;
            return CLI::detail::lexical_cast(text, g) && std::isfinite(g) && g > 0.0f
                       ? std::string()
                       : "gamma must be a number greater than 0, got \"" + text + "\"";
          },
          "GAMMA"));
  command
      .add_option("--brightness", o.brightness,
                  "added to every channel, " + std::to_string(kBrightnessMin) + " to " +
                      std::to_string(kBrightnessMax) + " (default 0)")
      ->check(InRange("brightness", kBrightnessMin, kBrightnessMax));
  command
      .add_option("--contrast", o.contrast,
                  "contrast in percent, " + std::to_string(kContrastMin) + " to " +
                      std::to_string(kContrastMax) + " (default 0)")
      ->check(InRange("contrast", kContrastMin, kContrastMax));
  command.add_flag("--mask", o.mask, "paint white the areas the agenda view covers");

  // --offset sets both axes, so it and --align always share an axis: only one is taken.
  auto* offset = command.add_option_function<std::string>(
      "--offset",
      [&o](const std::string& text) {
        int x = 0;
        int y = 0;
        // The split is at the first comma, so "10,20" gives x = 10 and y = 20, and in "1,2,3" the
        // rest "2,3" is refused as a number.
        const size_t comma = text.find(',');
        if (comma == std::string::npos || !CLI::detail::lexical_cast(text.substr(0, comma), x) ||
            !CLI::detail::lexical_cast(text.substr(comma + 1), y) || x < 0 || y < 0) {
          throw CLI::ValidationError("--offset",
                                     "expected X,Y in pixels (0 or more), got \"" + text + "\"");
        }
        o.placement.x = FitAxis{FitAnchor::kOffset, x};
        o.placement.y = FitAxis{FitAnchor::kOffset, y};
      },
      "X,Y: first kept column and row of the picture scaled to cover the square (default "
      "0,0; an offset past the last valid one is clamped to it)");
  auto* align = command.add_option_function<std::vector<std::string>>(
      "--align",
      [&o](const std::vector<std::string>& words) {
        bool xSet = false;
        bool ySet = false;
        for (const std::string& word : words) {
          // A word concerns each axis it is not ruled out of, so "center" takes both and cannot be
          // combined with another word. "right,bottom" passes: right takes only x, bottom only y.
          // With "left,right" the second word finds x taken and is refused. An axis that no word
          // names keeps its placement.
          const bool onX = word != "top" && word != "bottom";
          const bool onY = word != "left" && word != "right";
          if ((onX && xSet) || (onY && ySet)) {
            throw CLI::ValidationError("--align", "two choices for the same axis");
          }
          xSet = xSet || onX;
          ySet = ySet || onY;
          const FitAxis start{FitAnchor::kOffset, 0};
          const FitAxis centre{FitAnchor::kCenter, 0};
          const FitAxis end{FitAnchor::kEnd, 0};
          if (word == "left") o.placement.x = start;
          if (word == "right") o.placement.x = end;
          if (word == "top") o.placement.y = start;
          if (word == "bottom") o.placement.y = end;
          if (word == "center") o.placement.x = o.placement.y = centre;
        }
      },
      "left|center|right|top|bottom: the part kept; one for each axis at most (e.g. "
      "--align right,bottom), center centres both");
  align->check(CLI::IsMember({"left", "center", "right", "top", "bottom"}));
  command
      .add_option_function<std::string>(
          "--orientation",
          [&o](const std::string& word) {
            o.placement.storedOrientation = Lowered(word) == "ignore";
          },
          "auto turns a JPEG upright as its EXIF orientation says, as viewers show it; "
          "ignore takes the pixels as stored (default auto); --offset and --align speak of "
          "the picture so turned")
      ->type_name("auto|ignore")
      ->check(OneOf({"auto", "ignore"}));
  align->delimiter(',');
  align->expected(1, 2);
  offset->excludes(align);
}

Status LoadAndPrepare(const PictureOptions& o, Image& prepared) {
  AdjustmentSettings settings;
  settings.gamma = o.gamma;
  settings.brightness = o.brightness;
  settings.contrast = o.contrast;
  settings.mask = o.mask;
  settings.targetDisplay = o.target;
  // The loader needs a cancel flag, but a command has nothing that would set it, so it stays false
  // throughout.
  const std::atomic<bool> cancel{false};
  Image source;
  FitInfo info;
  const LoadAndPrepareResult result =
      LoadAndPreparePicture(o.picture, settings, o.placement, source, prepared, cancel, &info);
  // The load result comes first: the damage warning is printed only for a picture that did load,
  // and the preparation's status is returned only then.
  if (!result.load) return result.load;
  if (info.partlyReadable()) Warn(o.picture + ": only partly readable (" + info.damage + ")");
  return result.prepare;
}

}  // namespace pictavo::cli
