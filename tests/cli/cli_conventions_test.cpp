// How pictavo-cli meets what it cannot take: an unknown command is named with the nearest
// one; choices and ranges are told in the user's words; render writes the format its
// output names; a file that is no Palm file is said to be none; a Name too long for the
// database name is refused before anything is written. Nothing goes to stdout then, and no
// file is left behind.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "imaging/decode/image_load.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace pictavo {
namespace {

std::vector<uint8_t> SmallJpeg() {
  return fixtures::MakeJpeg(
      fixtures::JpegSpec{.width = 16, .height = 16, .samples = [](int x, int y) {
                           return std::array<uint16_t, 4>{static_cast<uint16_t>(x * 16),
                                                          static_cast<uint16_t>(y * 16), 128, 0};
                         }});
}

struct RefusalCase {
  std::vector<std::string> args;  // "@/" stands for the temporary folder
  int status;
  const char* message;  // a part of stderr
};

TEST(CliConventions, RefusalsSayWhatIsWrong) {
  const RefusalCase cases[] = {
      {{"generat", "@/picture.jpg", "--name", "X"},
       2,
       "unknown command \"generat\"; did you mean \"generate\"?"},
      {{"inpsect", "@/picture.jpg"}, 2, "did you mean \"inspect\"?"},
      {{"prepare", "@/picture.jpg", "-o", "@/out.png", "--target", "480"},
       2,
       "--target: must be one of t3, te, both, got \"480\""},
      {{"generate", "@/picture.jpg", "--name", "X", "--scheme", "other"},
       2,
       "must be one of t3agendabg, datebook"},
      {{"prepare", "@/picture.jpg", "-o", "@/out.png", "--contrast", "-200"},
       2,
       "contrast must be from -97 to 98, got \"-200\""},
      {{"prepare", "@/picture.jpg", "-o", "@/out.png", "--contrast", "99"}, 2, "-97 to 98"},
      {{"prepare", "@/picture.jpg", "-o", "@/out.png", "--brightness", "-249"},
       2,
       "brightness must be from -248 to 249"},
      {{"prepare", "@/picture.jpg", "-o", "@/out.png", "--brightness", "250"}, 2, "-248 to 249"},
      {{"render", "@/F3T3AgendaX.pdb", "-o", "@/out.jpg"}, 2, "must end in .bmp or .png"},
      {{"render", "@/picture.jpg", "-o", "@/out.png"},
       1,
       "picture.jpg: not a Palm database or bitmap"},
      {{"inspect", "@/picture.jpg"}, 1, "picture.jpg: not a Palm database or bitmap"},
      {{"inspect", "@/notes.txt"}, 1, "notes.txt: not a Palm database or bitmap"},
      {{"generate", "@/picture.jpg", "--name", "abcdefghijklmnopqrstuv"},
       2,
       "pictavo-cli: the Name is too long: at most 21 characters fit the database name\n"},
      {{"generate", "@/picture.jpg", "--name", "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE5\xA4\x8F"},
       2,
       "pictavo-cli: the Name holds \"\xE6\x97\xA5\", which the handheld cannot show"},
      {{"generate", "@/picture.jpg", "--name", "sun\xF0\x9F\x8C\x9E"}, 2, "cannot show"},
      {{"generate", "@/picture.jpg", "--name", "two\nlines", "--scheme", "datebook"},
       2,
       "the Name must not hold control characters"},
      {{"generate", "@/picture.jpg", "--name", "  "}, 2, "the Name must not be only spaces"},
      {{"generate", "@/picture.jpg", "--name", "..", "--scheme", "datebook"},
       2,
       "the Name must not be \".\" or \"..\""},
  };
  for (const RefusalCase& c : cases) {
    fixtures::TempDir dir;
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(a.rfind("@/", 0) == 0 ? dir / a.substr(2) : a);
    SCOPED_TRACE(args[0] + " " + args[args.size() - 1]);
    fixtures::WriteFile(dir / "picture.jpg", SmallJpeg());
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    fixtures::WriteFile(dir / "notes.txt", text);
    ASSERT_EQ(fixtures::RunCli({"generate", dir / "picture.jpg", "--name", "X"}).status, 0);
    const std::vector<std::string> before = dir.Names();

    const auto o = fixtures::RunCli(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(dir.Names(), before);
  }
}

// A Name of 21 characters, the most that fit, is taken whole; in the Datebook scheme the
// database name holds no Name, so a longer one is taken too, and any character a file name
// holds.
TEST(CliConventions, LongestNameThatFits) {
  fixtures::TempDir dir;
  fixtures::WriteFile(dir / "picture.jpg", SmallJpeg());
  const std::string name(21, 'n');
  const auto fits = fixtures::RunCli({"generate", dir / "picture.jpg", "--name", name});
  EXPECT_EQ(fits.status, 0) << fits.err;
  const auto inspected = fixtures::RunCli({"inspect", dir / ("F3T3Agenda" + name + ".pdb")});
  EXPECT_NE(inspected.out.find("F3T3Agenda" + name), std::string::npos) << inspected.out;
  const auto datebook = fixtures::RunCli(
      {"generate", dir / "picture.jpg", "--name", std::string(40, 'd'), "--scheme", "datebook"});
  EXPECT_EQ(datebook.status, 0) << datebook.err;
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE5\xA4\x8F";
  const auto anyCharacter = fixtures::RunCli(
      {"generate", dir / "picture.jpg", "--name", japanese, "--scheme", "datebook"});
  EXPECT_EQ(anyCharacter.status, 0) << anyCharacter.err;
  EXPECT_EQ(fixtures::ReadFile(dir / ("DatebookAgendaBG-" + japanese + ".pdb")).empty(), false);
}

// render writes PNG or BMP by the output's extension, in any case.
TEST(CliConventions, RenderWritesTheFormatItsOutputNames) {
  fixtures::TempDir dir;
  fixtures::WriteFile(dir / "picture.jpg", SmallJpeg());
  ASSERT_EQ(fixtures::RunCli({"generate", dir / "picture.jpg", "--name", "X"}).status, 0);
  for (const char* output : {"out.png", "out.BMP", "out.Png", "out.bmp"}) {
    SCOPED_TRACE(output);
    const auto o = fixtures::RunCli({"render", dir / "F3T3AgendaX.pdb", "-o", dir / output});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<uint8_t> bytes = fixtures::ReadFile(dir / output);
    ASSERT_GE(bytes.size(), 8u);
    const bool bmp = std::string(output).find_first_of("bB") != std::string::npos;
    if (bmp) {
      EXPECT_TRUE(bytes[0] == 'B' && bytes[1] == 'M');
    } else {
      EXPECT_TRUE(bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G');
    }
    Image picture;
    ASSERT_TRUE(ImageLoad(picture, dir / output));
    EXPECT_EQ(picture.width(), 480);
  }
}

// generate replaces a database of the same name without asking, as scripts expect.
TEST(CliConventions, GenerateReplacesAnExistingDatabase) {
  fixtures::TempDir dir;
  fixtures::WriteFile(dir / "picture.jpg", SmallJpeg());
  const std::vector<uint8_t> older = {'o', 'l', 'd'};
  fixtures::WriteFile(dir / "F3T3AgendaX.pdb", older);
  const auto o = fixtures::RunCli({"generate", dir / "picture.jpg", "--name", "X"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const auto inspected = fixtures::RunCli({"inspect", dir / "F3T3AgendaX.pdb"});
  EXPECT_EQ(inspected.status, 0) << inspected.err;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"F3T3AgendaX.pdb", "picture.jpg"}));
}

}  // namespace
}  // namespace pictavo
