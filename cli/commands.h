// Each command of pictavo-cli lives in a file of its own and registers itself here. A
// command's action returns the process's exit status: 0 success, 1 failure (after one
// line on stderr naming the file and the reason, with no output file left behind).
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

namespace pictavo::cli {

using Action = std::function<int()>;

// Each adds its subcommand to `app`; when that subcommand is chosen, `action` is set.
void RegisterPrepare(CLI::App& app, Action& action);
void RegisterGenerate(CLI::App& app, Action& action);
void RegisterCompile(CLI::App& app, Action& action);
void RegisterInspect(CLI::App& app, Action& action);
void RegisterRender(CLI::App& app, Action& action);

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

}  // namespace pictavo::cli
