// Placeholder until the command is built.
#include "cli/commands.h"

namespace pictavo::cli {

void RegisterGenerate(CLI::App& app, Action& action) {
  auto* cmd = app.add_subcommand("generate", "not available yet");
  cmd->allow_extras();
  cmd->callback([&action] {
    action = [] {
      std::fprintf(stderr, "pictavo-cli: generate is not available yet\n");
      return kExitFailure;
    };
  });
}

}  // namespace pictavo::cli
