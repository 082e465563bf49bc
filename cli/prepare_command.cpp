// pictavo-cli prepare PICTURE --output FILE: the prepared 480x480 picture the window would
// show, with its default settings unless told otherwise, saved as BMP or PNG by the
// output's extension.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <future>
#include <new>
#include <system_error>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "imaging/image_io.h"
#include "imaging/palette_lookup.h"
#include "imaging/prepare.h"

namespace pictavo::cli {
namespace {

struct PrepareCommandOptions {
  std::string picture;
  std::string output;
  std::string target = "both";
  float gamma = GammaFromPosition(kSliderStart);
  int32_t brightness = BrightnessFromPosition(kSliderStart);
  int32_t contrast = ContrastFromPosition(kSliderStart);
  bool mask = false;
};

enum class OutputFormat { kNone, kBmp, kPng };

OutputFormat FormatOf(const std::string& path) {
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return OutputFormat::kNone;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "bmp") return OutputFormat::kBmp;
  if (ext == "png") return OutputFormat::kPng;
  return OutputFormat::kNone;
}

int32_t TargetValue(const std::string& name) {
  if (name == "t3") return kTargetT3;
  if (name == "te") return kTargetTE;
  return kTargetBoth;
}

// Reasons from loading and saving name the file first; others get it put in front.
int Fail(const std::string& file, const std::string& reason) {
  if (reason.find(file) != std::string::npos) {
    std::fprintf(stderr, "pictavo-cli: %s\n", reason.c_str());
  } else {
    std::fprintf(stderr, "pictavo-cli: %s: %s\n", file.c_str(), reason.c_str());
  }
  return kExitFailure;
}

int RunPrepare(const PrepareCommandOptions& o) {
  // The Palm palette's lookup takes a few milliseconds to build; it is built on another
  // core while the picture decodes. A failure there shows again, and is reported, where
  // the reduction asks for it.
  std::future<void> warm;
  try {
    warm = std::async(std::launch::async, [] {
      try {
        (void)PaletteLookup::ForPalmPalette();
      } catch (const std::bad_alloc&) {
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: the reduction builds it when it needs it.
  }
  Image source;
  const Status loaded = ImageLoad(source, o.picture);
  if (warm.valid()) warm.wait();
  if (!loaded) return Fail(o.picture, loaded.reason());

  AdjustmentSettings settings;
  settings.gamma = o.gamma;
  settings.brightness = o.brightness;
  settings.contrast = o.contrast;
  settings.mask = o.mask;
  settings.targetDisplay = TargetValue(o.target);
  Image prepared;
  const std::atomic<bool> cancel{false};
  PreparePicture(source, prepared, settings, cancel);
  if (!prepared.IsValid()) return Fail(o.picture, "cannot prepare the picture: out of memory");

  const Status saved = FormatOf(o.output) == OutputFormat::kPng
                           ? ImageSavePng(prepared, o.output)
                           : ImageSaveBmp(prepared, o.output);
  if (!saved) return Fail(o.output, saved.reason());
  return kExitOk;
}

}  // namespace

void RegisterPrepare(CLI::App& app, Action& action) {
  auto o = std::make_shared<PrepareCommandOptions>();
  auto* cmd = app.add_subcommand(
      "prepare",
      "Fit, adjust, reduce to the Palm palette and optionally mask a picture (bmp, jpeg, gif, "
      "png), as the window's preview shows it");
  cmd->add_option("PICTURE", o->picture, "picture to prepare")->required();
  cmd->add_option("--output,-o", o->output, "prepared picture to write: FILE.bmp or FILE.png")
      ->required()
      ->check(CLI::Validator(
          [](std::string& path) {
            return FormatOf(path) != OutputFormat::kNone
                       ? std::string()
                       : "the output must end in .bmp or .png: \"" + path + "\"";
          },
          "FILE.bmp|FILE.png"));
  cmd->add_option("--target", o->target,
                  "t3 (480x480), te (320x320) or both (default both, which prepares as t3)")
      ->check(CLI::IsMember({"t3", "te", "both"}));
  cmd->add_option("--gamma", o->gamma, "gamma, greater than 0 (default 1.0043902, the start "
                                       "position of the window's slider)")
      ->check(CLI::Validator(
          [](std::string& text) {
            float g = 0.0f;
            return CLI::detail::lexical_cast(text, g) && std::isfinite(g) && g > 0.0f
                       ? std::string()
                       : "gamma must be a number greater than 0, got \"" + text + "\"";
          },
          "GAMMA"));
  cmd->add_option("--brightness", o->brightness, "added to every channel (default 0)");
  cmd->add_option("--contrast", o->contrast, "contrast in percent, -100 flattens (default 0)");
  cmd->add_flag("--mask", o->mask, "paint white the areas the agenda view covers");
  cmd->callback([&action, o] { action = [o] { return RunPrepare(*o); }; });
}

}  // namespace pictavo::cli
