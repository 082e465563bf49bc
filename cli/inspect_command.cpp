// Placeholder until the command is built.
#include "cli/commands.h"

namespace pictavo::cli {

void RegisterInspect(CLI::App& app, Action& action) {
  auto* cmd = app.add_subcommand("inspect", "not available yet");
  cmd->allow_extras();
  cmd->callback([&action] {
    action = [] {
      std::fprintf(stderr, "pictavo-cli: inspect is not available yet\n");
      return kExitFailure;
    };
  });
}

}  // namespace pictavo::cli
