// Placeholder until the command is built.
#include "cli/commands.h"

namespace pictavo::cli {

void RegisterPrepare(CLI::App& app, Action& action) {
  auto* cmd = app.add_subcommand("prepare", "not available yet");
  cmd->allow_extras();
  cmd->callback([&action] {
    action = [] {
      std::fprintf(stderr, "pictavo-cli: prepare is not available yet\n");
      return kExitFailure;
    };
  });
}

}  // namespace pictavo::cli
