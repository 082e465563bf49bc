// pictavo-cli generate PICTURE --name NAME: load, prepare as the window's first
// preparation of a newly loaded picture does, and write the agenda background database.
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "cli/commands.h"
#include "imaging/image_io.h"
#include "imaging/prepare.h"
#include "prc/generate.h"

namespace pictavo::cli {
namespace {

struct GenerateOptions {
  std::string picture;
  std::string name;
  int32_t target = kTargetBoth;
  float gamma = GammaFromPosition(kSliderStart);
  int32_t brightness = 0;
  int32_t contrast = 0;
  bool mask = false;
  NamingScheme scheme = NamingScheme::kT3AgendaBg;
  std::string outputDir;
};

// A work folder of this run's own, so runs in parallel never share "tmp.bmp"/"tmp.bin".
class PrivateWorkFolder {
 public:
  PrivateWorkFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/pictavo-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~PrivateWorkFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  PrivateWorkFolder(const PrivateWorkFolder&) = delete;
  PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int Fail(const std::string& file, const std::string& reason) {
  // Some reasons name the file already.
  if (reason.rfind(file + ":", 0) == 0) {
    std::fprintf(stderr, "pictavo-cli: %s\n", reason.c_str());
  } else {
    std::fprintf(stderr, "pictavo-cli: %s: %s\n", file.c_str(), reason.c_str());
  }
  return kExitFailure;
}

int RunGenerate(const GenerateOptions& o) {
  Image source;
  if (Status s = ImageLoad(source, o.picture); !s) return Fail(o.picture, s.reason());

  AdjustmentSettings settings;
  settings.gamma = o.gamma;
  settings.brightness = o.brightness;
  settings.contrast = o.contrast;
  settings.mask = o.mask;
  settings.targetDisplay = o.target;
  const std::atomic<bool> cancel{false};
  Image prepared;
  PreparePicture(source, prepared, settings, cancel);
  if (!prepared.IsValid()) return Fail(o.picture, "the picture could not be prepared");

  PrivateWorkFolder work;
  if (work.path().empty()) return Fail("temporary folder", "cannot create a work folder");
  GenerateRequest request;
  request.picturePath = o.picture;
  request.outputFolder = o.outputDir;
  request.name = o.name;
  request.scheme = o.scheme;
  request.workFolder = work.path();
  const GenerateResult result = GenerateDatabase(prepared, request, cancel, nullptr);
  if (!result.status) return Fail(o.picture, result.status.reason());
  std::printf("%s\n", result.outputPath.c_str());
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

}  // namespace

void RegisterGenerate(CLI::App& app, Action& action) {
  auto options = std::make_shared<GenerateOptions>();
  auto* cmd = app.add_subcommand(
      "generate", "Prepare a picture and write its agenda background database (.pdb)");
  cmd->add_option("PICTURE", options->picture, "BMP, JPEG, GIF or PNG picture")->required();
  cmd->add_option("--name", options->name, "the Name that goes into the file name")
      ->required();
  const std::map<std::string, int32_t> targets{
      {"t3", kTargetT3}, {"te", kTargetTE}, {"both", kTargetBoth}};
  cmd->add_option("--target", options->target, "t3, te or both (default both)")
      ->transform(CLI::CheckedTransformer(targets, CLI::ignore_case));
  cmd->add_option("--gamma", options->gamma, "gamma (default that of the middle position)")
      ->check(CLI::PositiveNumber);
  cmd->add_option("--brightness", options->brightness, "brightness (default 0)");
  cmd->add_option("--contrast", options->contrast, "contrast (default 0)");
  cmd->add_flag("--mask", options->mask, "mask the areas the agenda view covers");
  const std::map<std::string, NamingScheme> schemes{
      {"t3agendabg", NamingScheme::kT3AgendaBg}, {"datebook", NamingScheme::kDatebook}};
  cmd->add_option("--scheme", options->scheme,
                  "t3agendabg (F3T3Agenda<Name>, default) or datebook "
                  "(DatebookAgendaBG-<Name>)")
      ->transform(CLI::CheckedTransformer(schemes, CLI::ignore_case));
  cmd->add_option("--output-dir", options->outputDir,
                  "folder for the database (default: the picture's folder)");
  cmd->callback([&action, options] {
    action = [options] { return RunGenerate(*options); };
  });
}

}  // namespace pictavo::cli
