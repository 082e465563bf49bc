// The generate command line built for given settings ("Copy as command line"), run in a
// shell, writes the very database the library writes with those settings: exact values,
// the kept part, and arguments quoted whatever they hold.
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "imaging/encode/image_save.h"
#include "imaging/prepare/prepare.h"
#include "prc/command_line.h"
#include "prc/generate.h"
#include "prc/generate_naming.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"
#include "support/photo_like.h"

namespace pictavo {
namespace {

using Bytes = std::vector<uint8_t>;

// The three dates (creation, modification, backup) differ between two runs.
Bytes WithoutDates(Bytes database) {
  for (size_t i = 36; i < 48 && i < database.size(); ++i) database[i] = 0;
  return database;
}

TEST(CommandLine, ShellQuoteGivesBackTheText) {
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  for (const std::string text :
       {"plain", "two words", "it's", "''", "$HOME `x` \"q\" \\n", "-x", "line\nbreak", ""}) {
    const auto echoed = fixtures::RunShell("printf %s " + ShellQuote(text));
    EXPECT_EQ(echoed.out, text);
  }
}

// The shortest text of a float reads back, as the command line reads --gamma, as the very
// same float: every slider position, and floats of every size.
TEST(CommandLine, GammaTextReadsBackExactly) {
  std::vector<float> values;
  for (int p = kSliderMin; p <= kSliderMax; ++p) values.push_back(GammaFromPosition(p));
  std::mt19937 random(19);
  std::uniform_real_distribution<float> spread(0.0001f, 50.0f);
  for (int i = 0; i < 20000; ++i) values.push_back(spread(random));
  for (const float g : values) {
    AdjustmentSettings settings;
    settings.gamma = g;
    const std::string line = GenerateCommandLine(GenerateRequest{}, settings, 0, 0);
    const size_t at = line.find("--gamma ") + 8;
    const std::string text = line.substr(at, line.find(' ', at) - at);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), g) << text;
  }
}

struct LineCase {
  const char* picture;  // in the picture folder, given relative to it
  const char* name;
  NamingScheme scheme;
  AdjustmentSettings settings;
  int offsetX;
  int offsetY;
};

TEST(CommandLine, RunInAShellWritesTheSameDatabase) {
  const LineCase cases[] = {
      {"wide.bmp",
       "Beach",
       NamingScheme::kT3AgendaBg,
       {GammaFromPosition(21), 0, 0, false, TargetDisplay::kBoth},
       373,
       0},
      {"wide.bmp",
       "it's -x",
       NamingScheme::kDatebook,
       {1.785f, -248, 98, true, TargetDisplay::kTE},
       60,
       0},
      {"-odd 'name'.bmp",
       "-dash",
       NamingScheme::kT3AgendaBg,
       {GammaFromPosition(1), 249, -97, false, TargetDisplay::kT3},
       200,
       0},
      {"tall.bmp",
       "Tall",
       NamingScheme::kT3AgendaBg,
       {GammaFromPosition(41), 12, 5, true, TargetDisplay::kBoth},
       0,
       61},
  };
  fixtures::TempDir pictures;
  ASSERT_TRUE(ImageSaveBmp(fixtures::MakePhotoLike(320, 180, 3), pictures / "wide.bmp"));
  ASSERT_TRUE(ImageSaveBmp(fixtures::MakePhotoLike(320, 180, 4), pictures / "-odd 'name'.bmp"));
  ASSERT_TRUE(ImageSaveBmp(fixtures::MakePhotoLike(200, 260, 5), pictures / "tall.bmp"));
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir byLibrary;
    fixtures::TempDir byLine;
    GenerateRequest request;
    request.picturePath = c.picture;
    request.name = c.name;
    request.scheme = c.scheme;
    request.outputFolder = byLine.path();
    const std::string line = GenerateCommandLine(request, c.settings, c.offsetX, c.offsetY);

    // The library: the picture prepared with the kept part at the offsets, then written.
    const std::string path = pictures / c.picture;
    const FitPlacement placement{{FitAnchor::kOffset, c.offsetX}, {FitAnchor::kOffset, c.offsetY}};
    Image fitted;
    Image prepared;
    const std::atomic<bool> cancel{false};
    FitInfo info;
    const LoadAndPrepareResult made =
        LoadAndPreparePicture(path, c.settings, placement, fitted, prepared, cancel, &info);
    ASSERT_TRUE(made.load && made.prepare);
    EXPECT_EQ(info.offsetX, c.offsetX);
    EXPECT_EQ(info.offsetY, c.offsetY);
    GenerateRequest direct = request;
    direct.picturePath = path;
    direct.outputFolder = byLibrary.path();
    const GenerateResult written = GenerateDatabase(prepared, direct, cancel, nullptr);
    ASSERT_TRUE(written.status) << written.status.reason();

    // The line, run from the picture's folder by a shell.
    ASSERT_EQ(line.rfind("pictavo-cli ", 0), 0u) << line;
    const auto run = fixtures::RunShell("cd " + ShellQuote(pictures.path()) + " && " +
                                        ShellQuote(PICTAVO_CLI) + line.substr(11));
    ASSERT_EQ(run.status, 0) << line << "\n" << run.err;
    const std::string file = FileBaseFor(c.scheme, c.name) + ".pdb";
    EXPECT_EQ(run.out, byLine / file + "\n");
    EXPECT_EQ(WithoutDates(fixtures::ReadFile(byLine / file)),
              WithoutDates(fixtures::ReadFile(byLibrary / file)))
        << line;
  }
}

}  // namespace
}  // namespace pictavo
