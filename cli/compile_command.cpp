// pictavo-cli compile INPUT OUTPUT: one Palm bitmap file from a BMP, pbitm, XBM or PNM
// picture, with the arguments of CompileBitmapFile, through the in-memory compiler and the
// atomic writer.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "bitmap/compiler.h"
#include "cli/cli_common.h"
#include "cli/commands.h"

namespace pictavo::cli {
namespace {

// The options as typed, checked by the validators in RegisterCompile but still text where
// RunCompile has to translate them. A `transparentIndex` of -1 and an empty `transparentColor`
// mean that the option was not given; with neither, the TransparencySpec keeps its default.
struct CompileCommandOptions {
  std::string input;
  std::string output;
  std::string kind = "=";
  std::string compression = "none";
  bool colorTable = false;
  int transparentIndex = -1;
  std::string transparentColor;
  bool next = false;
  bool crc = false;
  int density = kDensityLow;
};

// Built on the first call and shared afterwards. The names are matched exactly, so "Grey1" is not
// found.
const std::map<std::string, BitmapKind>& KindNames() {
  static const std::map<std::string, BitmapKind> names = {
      {"grey1", BitmapKind::kGrey1},       {"grey2", BitmapKind::kGrey2},
      {"grey4", BitmapKind::kGrey4},       {"color4", BitmapKind::kColor4},
      {"color8", BitmapKind::kColor8},     {"direct16", BitmapKind::kDirect16},
      {"direct24", BitmapKind::kDirect24}, {"direct32", BitmapKind::kDirect32}};
  return names;
}

// The kind character '9'..'@' or one of the names.
bool ParseKind(const std::string& text, BitmapKind& kind) {
  // IsKnownKind decides whether a single character is a kind. One that it refuses goes on to the
  // name lookup and fails there, since each name is longer than one character. `kind` is written
  // only on success, which is why the validator may pass in a variable it has not initialized.
  if (text.size() == 1 && IsKnownKind(static_cast<BitmapKind>(text[0]))) {
    kind = static_cast<BitmapKind>(text[0]);
    return true;
  }
  const auto it = KindNames().find(text);
  if (it == KindNames().end()) return false;
  kind = it->second;
  return true;
}

// "R,G,B", each 0..255.
bool ParseColour(const std::string& text, TransparencySpec& transparency) {
  int values[3];
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t start = pos;
    int v = 0;
    // At most three digits are taken, so `v` cannot exceed 999 and cannot overflow. "255,128,0"
    // gives 255, 128 and 0; "256,0,0" fails the test against 255; in "0255,0,0" the fourth digit
    // stands where the comma is expected. Spaces and signs are refused because at least one digit
    // must come first.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      v = v * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == start || v > 255) return false;
    values[i] = v;
    if (i < 2) {
      if (pos >= text.size() || text[pos] != ',') return false;
      ++pos;
    }
  }
  // Text after the third number, such as a second trailing comma, makes the whole colour invalid.
  // The fields are assigned only after this test, so a failed parse leaves `transparency` as it
  // was. The mode is not set here; RunCompile does that.
  if (pos != text.size()) return false;
  transparency.red = values[0];
  transparency.green = values[1];
  transparency.blue = values[2];
  return true;
}

// Runs after parsing and relies on the validators: the results of ParseKind and ParseColour are
// not looked at again, and a compression word other than the two tested below means none.
int RunCompile(const CompileCommandOptions& o) {
  BitmapKind kind = BitmapKind::kColor8;
  ParseKind(o.kind, kind);  // checked by the option's validator
  Compression compression = Compression::kNone;
  if (o.compression == "if-smaller") compression = Compression::kIfSmaller;
  if (o.compression == "always") compression = Compression::kAlways;
  TransparencySpec transparency;
  if (o.transparentIndex >= 0) {
    transparency = TransparencySpec::Index(o.transparentIndex);
  } else if (!o.transparentColor.empty()) {
    transparency.mode = TransparencyMode::kColor;
    ParseColour(o.transparentColor, transparency);  // checked by the option's validator
  }

  CompileOptions options;
  options.compression = compression;
  options.kind = kind;
  options.withColorTable = o.colorTable;
  options.transparency = transparency;
  options.hasNextBitmap = o.next;
  options.withLengthAndCrc = o.crc;
  options.density = o.density;

  // Each step names the file it concerns: reading and writing put its path in their reason,
  // the compiler works on bytes and leaves that to us. A failure writes nothing.
  std::vector<uint8_t> input;
  if (Status s = ReadWholeFile(o.input, input); !s) return Fail(s.reason());
  // This has to come before the write, which is the last step and the only one here that is given
  // the output path to write to. The compiled bitmap stays in memory until then, so a compile
  // error leaves nothing half written.
  if (Status s = CheckOutputIsNotInput(o.input, o.output); !s) return Fail(s.reason());
  std::vector<uint8_t> bitmap;
  if (Status s = CompileBitmap(input, PathExtension(o.input), options, bitmap); !s) {
    return Fail(o.input, s.reason());
  }
  if (Status s = WriteFileAtomically(o.output, bitmap); !s) return Fail(s.reason());
  return kExitOk;
}

}  // namespace

// This function returns before the command line is parsed, while the options point into `*o`. The
// callback's copy of the shared pointer keeps the struct alive for them, and the action takes a
// further copy for the run. `action` is held by reference and must outlive the parse.
void RegisterCompile(CLI::App& app, Action& action) {
  auto o = std::make_shared<CompileCommandOptions>();
  auto* cmd = app.add_subcommand(
      "compile", "Compile one picture (bmp, pbitm, xbm, pbm/pgm/ppm/pnm) into a Palm bitmap file");
  cmd->add_option("INPUT", o->input, "picture; its extension picks the reader")->required();
  cmd->add_option("OUTPUT", o->output, "Palm bitmap file to write")->required();
  cmd->add_option("--kind", o->kind,
                  "pixel format: '9'..'@' or grey1, grey2, grey4, color4, color8, direct16, "
                  "direct24, direct32 (default '=', color8)")
      ->check(CLI::Validator(
          [](std::string& text) {
            // The parsed kind is thrown away; the option stores the text, and RunCompile parses it
            // again.
            BitmapKind k;
            return ParseKind(text, k) ? std::string() : "unknown kind \"" + text + "\"";
          },
          "KIND"));
  cmd->add_option("--compression", o->compression, "none, if-smaller or always (default none)")
      ->check(CLI::IsMember({"none", "if-smaller", "always"}));
  cmd->add_flag("--color-table", o->colorTable,
                "keep the BMP's palette (kind '=') or the PNM's colours as the colour table");
  auto* index =
      cmd->add_option("--transparent-index", o->transparentIndex, "transparent palette index")
          ->check(CLI::Range(0, 255));
  auto* colour = cmd->add_option("--transparent-color", o->transparentColor,
                                 "transparent colour R,G,B (0-255 each)")
                     ->check(CLI::Validator(
                         [](std::string& text) {
                           TransparencySpec transparency;
                           return ParseColour(text, transparency)
                                      ? std::string()
                                      : "expected R,G,B, got \"" + text + "\"";
                         },
                         "R,G,B"));
  // RunCompile would let the index win over the colour, so giving both is refused rather than one
  // being silently dropped.
  index->excludes(colour);
  cmd->add_flag("--next", o->next, "fill the next-bitmap offset so another bitmap can follow");
  cmd->add_flag("--crc", o->crc, "put a 32-bit length and CRC-16 frame in front");
  cmd->add_option("--density", o->density,
                  "72 gives a version-2 header, any other a version-3 header (default 72)")
      ->check(CLI::Range(1, 65535));
  // The callback only records what to run. The compilation happens when the caller invokes
  // `action`, whose result is the exit status.
  cmd->callback([&action, o] { action = [o] { return RunCompile(*o); }; });
}

}  // namespace pictavo::cli
