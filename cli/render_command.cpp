// Placeholder until the command is built.
#include "cli/commands.h"

namespace pictavo::cli {

void RegisterRender(CLI::App& app, Action& action) {
  auto* cmd = app.add_subcommand("render", "not available yet");
  cmd->allow_extras();
  cmd->callback([&action] {
    action = [] {
      std::fprintf(stderr, "pictavo-cli: render is not available yet\n");
      return kExitFailure;
    };
  });
}

}  // namespace pictavo::cli
