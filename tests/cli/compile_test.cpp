// pictavo-cli compile: exit codes, messages and what is left on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bitmap/compiler.h"
#include "support/bmp_fixture.h"
#include "support/cli_runner.h"

namespace pictavo {
namespace {

using bitmap_test::FileExists;
using bitmap_test::ReadBytes;
using bitmap_test::ScratchDir;
using bitmap_test::WriteBytes;

// Starts with an exit code of -1, so a value that was never filled in from a run matches neither
// the 0, the 1 nor the 2 the tests expect.
struct CliRun {
  int exitCode = -1;
  std::string stderrText;
};

// The arguments are appended as raw shell text, not quoted one by one. That lets a case hold
// several options in one string, but any character special to the shell has to be quoted by the
// case itself, as in --kind ';', where a bare semicolon would end the command.
CliRun RunCli(const std::string& args, const ScratchDir&) {
  const fixtures::ShellOutcome o =
      fixtures::RunShell(fixtures::CliCommand({"compile"}) + " " + args);
  return {o.status, o.err};
}

// Left half magenta, right half black, in two equal rows. The magenta is the 255,0,255 that the
// TransparentColour case names, so that colour really occurs in the picture.
std::vector<uint8_t> Picture() {
  bitmap_test::BmpFixture f;
  f.width = 8;
  f.height = 2;
  f.bitCount = 24;
  f.sample = [](int x, int) { return x < 4 ? 0xFF00FFu : 0x000000u; };
  return bitmap_test::MakeBmp(f);
}

// The options as typed and the settings they must turn into; the two are written by hand and have
// to be changed together.
struct OptionCase {
  const char* name;
  const char* options;
  CompileOptions expected;
};

// The default arguments stand for what the command does when an option is absent, so a case spells
// out only what it changes. The Defaults case, with no options at all, checks them directly.
CompileOptions Options(BitmapKind kind, Compression compression = Compression::kNone,
                       bool table = false, TransparencySpec t = {}, bool next = false,
                       bool crc = false, int32_t density = kDensityLow) {
  CompileOptions o;
  o.kind = kind;
  o.compression = compression;
  o.withColorTable = table;
  o.transparency = t;
  o.hasNextBitmap = next;
  o.withLengthAndCrc = crc;
  o.density = density;
  return o;
}

// Compares bytes instead of parsed options: the command's output must equal what CompileBitmap
// gives in this process for the same picture and the expected settings. An option that was dropped
// or misread shows up where it changes the compiled bitmap.
TEST(CompileCommand, OptionsReachTheCompiler) {
  const OptionCase cases[] = {
      {"Defaults", "", Options(BitmapKind::kColor8)},
      {"KindCharacter", "--kind ';'", Options(BitmapKind::kGrey4)},
      {"KindName", "--kind direct16 --density 144",
       Options(BitmapKind::kDirect16, Compression::kNone, false, {}, false, false, 144)},
      {"Compression", "--compression always --color-table --kind grey2",
       Options(BitmapKind::kGrey2, Compression::kAlways, true)},
      {"IfSmaller", "--compression if-smaller",
       Options(BitmapKind::kColor8, Compression::kIfSmaller)},
      {"TransparentIndex", "--kind color4 --transparent-index 7",
       Options(BitmapKind::kColor4, Compression::kNone, false, TransparencySpec::Index(7))},
      {"TransparentColour", "--kind '@' --transparent-color 255,0,255",
       Options(BitmapKind::kDirect32, Compression::kNone, false,
               TransparencySpec::Colour(255, 0, 255))},
      {"NextAndCrc", "--next --crc --kind grey1",
       Options(BitmapKind::kGrey1, Compression::kNone, false, {}, true, true)},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteBytes(dir.File("in.bmp"), Picture());
    const CliRun r = RunCli(dir.File("in.bmp") + " " + dir.File("out.bin") + " " + c.options, dir);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(CompileBitmap(Picture(), "bmp", c.expected, expected).ok());
    EXPECT_EQ(ReadBytes(dir.File("out.bin")), expected);
  }
}

// Exit code 2 marks a command line that is wrong in itself, 1 a file that could not be used.
struct FailureCase {
  const char* name;
  const char* input;  // created from Picture() unless "missing"
  const char* options;
  int exitCode;
  const char* message;  // part of the one line on stderr
};

// The usage cases get a good in.bmp, so the option is the only thing that can fail.
TEST(CompileCommand, FailuresAndUsageErrors) {
  const FailureCase cases[] = {
      {"BadKindName", "in.bmp", "--kind grey8", 2, "grey8"},
      {"BadKindCharacter", "in.bmp", "--kind A", 2, "kind"},
      {"BothTransparencies", "in.bmp", "--transparent-index 1 --transparent-color 1,2,3", 2,
       "excludes"},
      {"BadColour", "in.bmp", "--transparent-color 1,2", 2, "R,G,B"},
      {"ColourOutOfRange", "in.bmp", "--transparent-color 1,2,256", 2, "R,G,B"},
      {"BadCompression", "in.bmp", "--compression maybe", 2, "maybe"},
      {"IndexOutOfRange", "in.bmp", "--transparent-index 300", 2, "300"},
      {"MissingInput", "missing", "", 1, "missing.bmp"},
      {"UnknownExtension", "in.gif", "", 1, "in.gif"},
      {"CutBmp", "cut.bmp", "", 1, "cut.bmp"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string input = dir.File(c.input);
    // Wrapped in std::string because comparing two const char pointers would compare addresses,
    // not text. This input is never created.
    if (std::string(c.input) == "missing") {
      input = dir.File("missing.bmp");
    } else {
      std::vector<uint8_t> bytes = Picture();
      // The 8x2 picture at 3 bytes a pixel needs 48 bytes of pixels, and a BMP has at least 26
      // bytes of headers before them, so 60 bytes cannot hold it all. In the in.gif case the bytes
      // stay a whole BMP, which leaves the extension as the only reason to fail.
      if (std::string(c.input) == "cut.bmp") bytes.resize(60);
      WriteBytes(input, bytes);
    }
    const CliRun r = RunCli(input + " " + dir.File("out.bin") + " " + c.options, dir);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.stderrText.find(c.message), std::string::npos) << r.stderrText;
    // The folder is new for each case, so an out.bin here could only come from this run.
    EXPECT_FALSE(FileExists(dir.File("out.bin")));
    if (c.exitCode == 1) {
      // One line naming the file.
      EXPECT_EQ(r.stderrText.find('\n'), r.stderrText.size() - 1) << r.stderrText;
    }
  }
}

// Nothing is written unless a whole bitmap is: an earlier file stays as it was.
TEST(CompileCommand, FailureLeavesAnEarlierOutputAlone) {
  // One input for each of three reasons: no file, data that ends early, and an extension that is
  // not accepted. Only the last two are written below; missing.bmp must stay absent.
  for (const char* input : {"missing.bmp", "cut.bmp", "in.gif"}) {
    SCOPED_TRACE(input);
    ScratchDir dir;
    std::vector<uint8_t> cut = Picture();
    cut.resize(60);
    WriteBytes(dir.File("cut.bmp"), cut);
    WriteBytes(dir.File("in.gif"), Picture());
    // Three bytes that no compiled picture could equal, so an overwritten, emptied or deleted file
    // is told apart from an untouched one.
    WriteBytes(dir.File("out.bin"), {1, 2, 3});
    const CliRun r = RunCli(dir.File(input) + " " + dir.File("out.bin"), dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ReadBytes(dir.File("out.bin")), (std::vector<uint8_t>{1, 2, 3}));
  }
}

}  // namespace
}  // namespace pictavo
