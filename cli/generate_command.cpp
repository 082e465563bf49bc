// pictavo-cli generate PICTURE --name NAME: load, prepare as the window's first
// preparation of a newly loaded picture does, and write the agenda background database.
#include <atomic>
#include <cstdio>
#include <map>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "imaging/prepare/prepare.h"
#include "prc/generate.h"
#include "prc/generate_naming.h"
#include "prc/work_folder.h"

namespace pictavo::cli {
namespace {

struct GenerateOptions {
  PictureOptions picture;
  std::string name;
  NamingScheme scheme = NamingScheme::kT3AgendaBg;
  std::string outputDir;
};

int RunGenerate(const GenerateOptions& o) {
  // A Name the database cannot hold whole is a usage error, refused before any work.
  if (Status s = CheckName(o.scheme, o.name); !s) {
    Fail(s.reason());  // the reason names the Name
    return kExitUsage;
  }
  Image prepared;
  if (Status s = LoadAndPrepare(o.picture, prepared); !s) return Fail(s.reason());
  const std::atomic<bool> cancel{false};

  // Runs in parallel must never share the work files.
  const PrivateWorkFolder work;
  if (!work.status()) return Fail(work.status().reason());
  GenerateRequest request;
  request.picturePath = o.picture.picture;
  request.outputFolder = o.outputDir;
  request.name = o.name;
  request.scheme = o.scheme;
  request.workFolder = work.path();
  const GenerateResult result = GenerateDatabase(prepared, request, cancel, nullptr);
  // The job's reasons name the files they concern (the database, the work files), never
  // the picture, which it does not read.
  if (!result.status) return Fail(result.status.reason());
  std::printf("%s\n", result.outputPath.c_str());
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

}  // namespace

void RegisterGenerate(CLI::App& app, Action& action) {
  auto options = std::make_shared<GenerateOptions>();
  auto* cmd = app.add_subcommand(
      "generate", "Prepare a picture and write its agenda background database (.pdb)");
  cmd->add_option("--name", options->name,
                  "the Name that goes into the file name (and, with t3agendabg, into the "
                  "database name: at most 21 characters there)")
      ->required();
  AddPictureOptions(*cmd, options->picture);
  cmd->add_option_function<std::string>(
         "--scheme",
         [options](const std::string& word) {
           options->scheme =
               Lowered(word) == "datebook" ? NamingScheme::kDatebook : NamingScheme::kT3AgendaBg;
         },
         "t3agendabg (F3T3Agenda<Name>, default) or datebook "
         "(DatebookAgendaBG-<Name>)")
      ->type_name("t3agendabg|datebook")
      ->check(OneOf({"t3agendabg", "datebook"}));
  cmd->add_option("--output-dir", options->outputDir,
                  "folder for the database (default: the picture's folder)");
  cmd->callback([&action, options] { action = [options] { return RunGenerate(*options); }; });
}

}  // namespace pictavo::cli
