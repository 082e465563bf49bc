// Placeholder until the command is built.
#include "cli/commands.h"

namespace pictavo::cli {

void RegisterCompile(CLI::App& app, Action& action) {
  auto* cmd = app.add_subcommand("compile", "not available yet");
  cmd->allow_extras();
  cmd->callback([&action] {
    action = [] {
      std::fprintf(stderr, "pictavo-cli: compile is not available yet\n");
      return kExitFailure;
    };
  });
}

}  // namespace pictavo::cli
