/*
 * Turns argument lists into quoted shell command lines, runs them with their output sent to files,
 * and returns the exit status with both texts.
 */
#include "support/cli_runner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/fixtures.h"

namespace pictavo::fixtures {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string ShellQuote(const std::string& text) {
  std::string q = "'";
  // A single quote can't stand inside single quotes, so it closes them, adds an escaped quote and
  // reopens them: it's becomes 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string CliCommand(const std::vector<std::string>& arguments) {
  std::string command = ShellQuote(PICTAVO_CLI);
  for (const auto& a : arguments) command += " " + ShellQuote(a);
  return command;
}

ShellOutcome RunShell(const std::string& command) {
  // The folder goes when this method returns, so both files are read before that.
  const TempDir logs;
  const std::string out = logs / "stdout.txt";
  const std::string err = logs / "stderr.txt";
  const int raw = std::system((command + " >" + ShellQuote(out) + " 2>" + ShellQuote(err)).c_str());
  ShellOutcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = Slurp(out);
  o.err = Slurp(err);
  return o;
}

std::string InFolder(const std::string& text, const std::string& folder) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "@/") == 0) {
      out += folder + "/";
      // Skips the slash too; the inserted folder name is not scanned again.
      ++at;
    } else {
      out += text[at];
    }
  }
  return out;
}

}  // namespace pictavo::fixtures
