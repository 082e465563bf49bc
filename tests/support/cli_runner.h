// The one way tests run pictavo-cli (or another program) and see what it printed.
#pragma once

#include <string>
#include <vector>

namespace pictavo::fixtures {

struct ShellOutcome {
  int status = -1;  // the exit status, -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// The text quoted for the shell, whatever characters it holds.
std::string ShellQuote(const std::string& text);

// pictavo-cli with every argument quoted: a command line for RunShell, to which a test
// may append shell fragments of its own.
std::string CliCommand(const std::vector<std::string>& arguments);

// Runs the command line through the shell and captures both streams.
ShellOutcome RunShell(const std::string& command);

// `text` with every "@/" standing for `folder` and a slash: table rows name the files of a
// test's own temporary folder.
std::string InFolder(const std::string& text, const std::string& folder);

inline ShellOutcome RunCli(const std::vector<std::string>& arguments) {
  return RunShell(CliCommand(arguments));
}

}  // namespace pictavo::fixtures
