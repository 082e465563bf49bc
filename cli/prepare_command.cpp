// pictavo-cli prepare PICTURE --output FILE: the prepared 480x480 picture the window would
// show, with its default settings unless told otherwise, saved as BMP or PNG by the
// output's extension.
#include <memory>
#include <string>

#include "base/file_util.h"
#include "cli/cli_common.h"
#include "cli/commands.h"

namespace pictavo::cli {
namespace {

struct PrepareCommandOptions {
  PictureOptions picture;
  std::string output;
};

int RunPrepare(const PrepareCommandOptions& o) {
  if (Status s = CheckOutputIsNotInput(o.picture.picture, o.output); !s) return Fail(s.reason());
  Image prepared;
  if (Status s = LoadAndPrepare(o.picture, prepared); !s) return Fail(s.reason());
  if (Status s = SavePicture(prepared, o.output); !s) return Fail(s.reason());
  return kExitOk;
}

}  // namespace

void RegisterPrepare(CLI::App& app, Action& action) {
  auto o = std::make_shared<PrepareCommandOptions>();
  auto* cmd = app.add_subcommand(
      "prepare",
      "Fit, adjust, reduce to the Palm palette and optionally mask a picture (bmp, jpeg, gif, "
      "png), as the window's preview shows it");
  cmd->add_option("--output,-o", o->output, "prepared picture to write: FILE.bmp or FILE.png")
      ->required()
      ->check(BmpOrPngPath());
  AddPictureOptions(*cmd, o->picture);
  cmd->callback([&action, o] { action = [o] { return RunPrepare(*o); }; });
}

}  // namespace pictavo::cli
