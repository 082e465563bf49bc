#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

// Letters to insert, delete or change to turn one word into the other.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The first word that is not an option names the command. An unknown one is named, with
// the nearest command, instead of CLI11's "A subcommand is required". Returns false then.
bool CommandKnown(CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!word.empty() && word[0] == '-') continue;
    std::string nearest;
    size_t best = std::string::npos;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
      if (command->get_name() == word) return true;
      const size_t distance = EditDistance(word, command->get_name());
      if (distance < best) {
        best = distance;
        nearest = command->get_name();
      }
    }
    std::fprintf(stderr, "pictavo-cli: unknown command \"%s\"; did you mean \"%s\"?\n",
                 word.c_str(), nearest.c_str());
    return false;
  }
  return true;
}

}  // namespace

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

  if (!CommandKnown(app, argc, argv)) return kExitUsage;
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
