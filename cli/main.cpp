#include <cstdio>
#include <new>

#include "cli/commands.h"

int main(int argc, char** argv) {
  using namespace pictavo::cli;
  CLI::App app{"pictavo-cli: agenda backgrounds and Palm bitmaps for Palm T3 and TE handhelds"};
  app.set_version_flag("--version", std::string("pictavo-cli ") + PICTAVO_VERSION);
  app.require_subcommand(1);

  Action action;
  RegisterPrepare(app, action);
  RegisterGenerate(app, action);
  RegisterCompile(app, action);
  RegisterInspect(app, action);
  RegisterRender(app, action);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }
  if (!action) return kExitUsage;
  // The one place a command meets running out of memory that its callees did not report.
  try {
    return action();
  } catch (const std::bad_alloc&) {
    std::fputs("pictavo-cli: out of memory\n", stderr);
    return kExitFailure;
  }
}
