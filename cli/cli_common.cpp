#include "cli/cli_common.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>

#include "cli/commands.h"
#include "imaging/fit.h"

namespace pictavo::cli {

int Fail(const std::string& file, const std::string& reason) {
  if (reason.rfind(file + ":", 0) == 0) {
    std::fprintf(stderr, "pictavo-cli: %s\n", reason.c_str());
  } else {
    std::fprintf(stderr, "pictavo-cli: %s: %s\n", file.c_str(), reason.c_str());
  }
  return kExitFailure;
}

void AddPictureOptions(CLI::App& command, PictureOptions& o) {
  command.add_option("PICTURE", o.picture, "BMP, JPEG, GIF or PNG picture")->required();
  const std::map<std::string, int32_t> targets{
      {"t3", kTargetT3}, {"te", kTargetTE}, {"both", kTargetBoth}};
  command
      .add_option("--target", o.target,
                  "t3 (480x480), te (320x320) or both (default both, which prepares as t3)")
      ->transform(CLI::CheckedTransformer(targets, CLI::ignore_case));
  command
      .add_option("--gamma", o.gamma,
                  "gamma, greater than 0 (default 1.0043902, the start position of the "
                  "window's slider)")
      ->check(CLI::Validator(
          [](std::string& text) {
            float g = 0.0f;
            return CLI::detail::lexical_cast(text, g) && std::isfinite(g) && g > 0.0f
                       ? std::string()
                       : "gamma must be a number greater than 0, got \"" + text + "\"";
          },
          "GAMMA"));
  command.add_option("--brightness", o.brightness, "added to every channel (default 0)");
  command.add_option("--contrast", o.contrast, "contrast in percent, -100 flattens (default 0)");
  command.add_flag("--mask", o.mask, "paint white the areas the agenda view covers");
}

Status LoadAndPrepare(const PictureOptions& o, Image& prepared) {
  AdjustmentSettings settings;
  settings.gamma = o.gamma;
  settings.brightness = o.brightness;
  settings.contrast = o.contrast;
  settings.mask = o.mask;
  settings.targetDisplay = o.target;
  const std::atomic<bool> cancel{false};
  Image source;
  if (Status loaded = LoadFittedPicture(o.picture, o.target, FitPlacement{}, source, cancel);
      !loaded) {
    return loaded;
  }
  PreparePicture(source, prepared, settings, cancel);
  if (!prepared.IsValid()) {
    return Status::Fail(o.picture + ": cannot prepare the picture: out of memory");
  }
  return Status::Ok();
}

}  // namespace pictavo::cli
