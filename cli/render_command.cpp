// pictavo-cli render FILE --output PICTURE [--size N]: what the handheld would show, as a
// PNG or BMP by the output's extension.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "imaging/encode/image_save.h"
#include "imaging/ops/scale.h"
#include "prc/palm_render.h"
#include "prc/prc_database.h"

namespace pictavo::cli {
namespace {

struct RenderOptions {
  std::string file;
  std::string output;
  int size = 0;  // the longest side of the PNG; 0 keeps the handheld's pixels one to one
};

int RunRender(const RenderOptions& o) {
  std::vector<uint8_t> bytes;
  if (Status s = ReadPalmFile(o.file, bytes); !s) return Fail(s.reason());
  if (Status s = CheckOutputIsNotInput(o.file, o.output); !s) return Fail(s.reason());
  Image picture;
  if (Status s = RenderPalmThumbnail(bytes, o.file, o.size, picture); !s) {
    return Fail(o.file, s.reason());
  }
  std::vector<uint8_t> encoded;
  const Status encodedOk = FormatOf(o.output) == OutputFormat::kBmp ? EncodeBmp(picture, encoded)
                                                                    : EncodePng(picture, encoded);
  if (!encodedOk) return Fail(o.output + ": cannot write: " + encodedOk.reason());
  // A new output is written whole or not at all; an empty one that the caller made and holds
  // open (as a thumbnail service does) is filled in place, so its descriptor sees the picture.
  if (Status s = WriteFileForReader(o.output, encoded); !s) return Fail(s.reason());
  return kExitOk;
}

}  // namespace

void RegisterRender(CLI::App& app, Action& action) {
  auto options = std::make_shared<RenderOptions>();
  auto* cmd = app.add_subcommand(
      "render", "Decode a Palm database or bitmap file and write what the handheld shows");
  cmd->add_option("FILE", options->file, "database (.pdb/.prc) or bitmap file")->required();
  cmd->add_option("--output,-o", options->output,
                  "picture to write, in the format its extension names: FILE.png or FILE.bmp")
      ->required()
      ->check(BmpOrPngPath());
  cmd->add_option("--size", options->size,
                  "scale to N pixels on the longer side, each handheld pixel a sharp block "
                  "(thumbnails)")
      ->check(CLI::Range(1, kMaxScaledSide));
  cmd->callback([&action, options] { action = [options] { return RunRender(*options); }; });
}

}  // namespace pictavo::cli
