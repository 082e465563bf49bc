// pictavo-cli prepare, run as a process: outputs, exit codes, and no file left behind
// on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/decode/image_load.h"
#include "imaging/encode/image_save.h"
#include "imaging/prepare/fit.h"
#include "imaging/prepare/prepare.h"
#include "support/cli_runner.h"
#include "support/photo_like.h"

namespace pictavo {
namespace {

namespace fs = std::filesystem;

// Runs the command through a shell in a temporary folder made for each test, then checks exit
// status, stderr and the files it leaves. Tests of the picture itself do the same work in process,
// by loading picture.bmp, fitting it where a placement is given, and calling PreparePicture, and
// they expect the command's output to match. Tests of refusals expect status 2 for bad arguments
// and 1 for a picture or output that fails, and most then list the folder for stray files. Run
// must come before any look at err_, which holds the stderr of the latest run.
class PrepareCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test's name holds a slash, as in ExitsTwoAndWritesNothing/no_output, which
    // would make a nested folder here.
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ =
        fs::temp_directory_path() / ("pictavo-prepare-" + std::to_string(::getpid()) + "-" + name);
    // A crashed run under the same process number may have left files, and Leftovers would count
    // them.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Image picture = fixtures::MakePhotoLike(300, 200, 6);
    // A fatal failure in SetUp keeps the test body from running, so no test starts without its
    // picture.
    ASSERT_TRUE(ImageSaveBmp(picture, Path("picture.bmp")));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs pictavo-cli prepare with the arguments (a shell fragment); returns the exit status,
  // stderr in `err_`.
  int Run(const std::string& args) {
    // The arguments join the command line as they are, so the shell splits them at spaces and a
    // path given here must hold none.
    const fixtures::ShellOutcome r =
        fixtures::RunShell(fixtures::CliCommand({"prepare"}) + " " + args);
    err_ = r.err;
    return r.status;
  }

  // Every file in the folder except the ones the test made itself.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    // Lists folders as well as files, but does not go into them. A half-written file under a
    // temporary name is caught too.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "picture.bmp" && name != "not-a-picture.jpg") {
        names.push_back(name);
      }
    }
    return names;
  }

  fs::path dir_;
  std::string err_;
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
  // A file that cannot be opened reads as empty, so a missing output shows up as a failed
  // comparison.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(PrepareCliTest, BmpOutputIsThePipelineResult) {
  ASSERT_EQ(Run(Path("picture.bmp") + " --output " + Path("out.bmp")), 0) << err_;
  Image source;
  ASSERT_TRUE(ImageLoad(source, Path("picture.bmp")));
  Image prepared;
  const std::atomic<bool> cancel{false};
  AdjustmentSettings settings;
  // The run above gives no --gamma, so this must equal the command's own default to the last bit
  // for the bytes to match.
  settings.gamma = 1.0043902f;
  ASSERT_TRUE(PreparePicture(source, prepared, settings, cancel).ok());
  std::vector<uint8_t> expected;
  ASSERT_TRUE(EncodeBmp(prepared, expected));
  const std::vector<uint8_t> written = ReadBytes(Path("out.bmp"));
  // File header, info header, 256 palette entries of 4 bytes and one byte per pixel: 231478 bytes.
  // Rows of 480 bytes are already a multiple of 4, so BMP adds no padding.
  EXPECT_EQ(written.size(), 14u + 40u + 1024u + 480u * 480u);
  EXPECT_EQ(written, expected);
}

TEST_F(PrepareCliTest, SettingsReachThePipeline) {
  ASSERT_EQ(Run(Path("picture.bmp") + " -o " + Path("out.png") +
                " --target te --gamma 1.5 --brightness 20 --contrast -30 --mask"),
            0)
      << err_;
  Image source;
  ASSERT_TRUE(ImageLoad(source, Path("picture.bmp")));
  Image prepared;
  const std::atomic<bool> cancel{false};
  // The values go by position: gamma, brightness, contrast, mask, target. They must stay the same
  // as the options in the command above.
  ASSERT_TRUE(PreparePicture(source, prepared,
                             AdjustmentSettings{1.5f, 20, -30, true, TargetDisplay::kTE}, cancel)
                  .ok());
  // The PNG is decoded and compared by pixels, so the test does not depend on how the encoder
  // compresses.
  Image written;
  ASSERT_TRUE(ImageLoad(written, Path("out.png")));
  ASSERT_EQ(written.width(), 480);
  ASSERT_EQ(written.bitsPerPixel(), 8);
  // With both ends given, std::equal also fails when the lengths differ.
  EXPECT_TRUE(std::equal(written.Pixels().begin(), written.Pixels().end(),
                         prepared.Pixels().begin(), prepared.Pixels().end()));
}

// The picture (300x200) covers the square at 720x480: kept columns start at 0..240.
struct PlacementCase {
  const char* args;
  FitPlacement placement;
};

TEST_F(PrepareCliTest, OffsetAndAlignChooseTheKeptPart) {
  // The scaled height is exactly 480, so nothing can move down: the 5 and 99, and bottom, all
  // leave the second axis at its default. Across there are 720 - 480 = 240 spare columns, so right
  // is 240 and center is 120. The offsets 239, 240 and 241 test both sides of the last start.
  const PlacementCase cases[] = {
      {"--offset 0,0", {}},
      {"--offset 239,5", {{FitAnchor::kOffset, 239}, {}}},
      {"--offset 240,0", {{FitAnchor::kOffset, 240}, {}}},
      {"--offset 241,99", {{FitAnchor::kOffset, 240}, {}}},  // beyond the last: clamped
      {"--align right", {{FitAnchor::kOffset, 240}, {}}},
      {"--align center", {{FitAnchor::kOffset, 120}, {}}},
      {"--align bottom,left", {}},
  };
  std::vector<uint8_t> previous;
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.args);
    // Each case writes the same out.bmp, so the run also has to replace an existing file.
    ASSERT_EQ(Run(Path("picture.bmp") + " -o " + Path("out.bmp") + " " + c.args), 0) << err_;
    Image source;
    ASSERT_TRUE(ImageLoad(source, Path("picture.bmp")));
    const std::atomic<bool> cancel{false};
    // Fits the picture in place, which is why each case loads it again. PreparePicture then works
    // on the part already chosen.
    ASSERT_TRUE(FitPicture(source, TargetDisplay::kBoth, c.placement, cancel));
    Image prepared;
    AdjustmentSettings settings;
    settings.gamma = 1.0043902f;
    ASSERT_TRUE(PreparePicture(source, prepared, settings, cancel).ok());
    std::vector<uint8_t> expected;
    ASSERT_TRUE(EncodeBmp(prepared, expected));
    EXPECT_EQ(ReadBytes(Path("out.bmp")), expected);
  }
  // The placement does change the picture.
  ASSERT_EQ(Run(Path("picture.bmp") + " -o " + Path("left.bmp")), 0) << err_;
  ASSERT_EQ(Run(Path("picture.bmp") + " -o " + Path("right.bmp") + " --align right"), 0);
  // The loop above would still pass if the command and the library both ignored the placement;
  // this would not.
  EXPECT_NE(ReadBytes(Path("left.bmp")), ReadBytes(Path("right.bmp")));
}

TEST_F(PrepareCliTest, ExtensionIsNotCaseSensitive) {
  EXPECT_EQ(Run(Path("picture.bmp") + " --output " + Path("OUT.PNG")), 0) << err_;
  EXPECT_TRUE(fs::exists(Path("OUT.PNG")));
}

struct UsageCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* args;  // after the picture
};

// OUT stands for the test's folder. An offset excludes any align, even on the other axis, and
// center cannot be joined with top, while bottom,left is accepted above.
constexpr UsageCase kUsageCases[] = {
    {"no_output", ""},
    {"other_extension", "--output OUT/x.jpg"},
    {"no_extension", "--output OUT/x"},
    {"unknown_target", "--output OUT/x.bmp --target t5"},
    {"zero_gamma", "--output OUT/x.bmp --gamma 0"},
    {"text_gamma", "--output OUT/x.bmp --gamma bright"},
    {"text_brightness", "--output OUT/x.bmp --brightness much"},
    {"unknown_option", "--output OUT/x.bmp --sharpen"},
    {"offset_and_align", "--output OUT/x.bmp --offset 10,0 --align right"},
    {"offset_and_other_axis_align", "--output OUT/x.bmp --offset 10,0 --align top"},
    {"align_twice_on_one_axis", "--output OUT/x.bmp --align left,right"},
    {"align_center_and_top", "--output OUT/x.bmp --align center,top"},
    {"unknown_align", "--output OUT/x.bmp --align middle"},
    {"offset_one_number", "--output OUT/x.bmp --offset 10"},
    {"negative_offset", "--output OUT/x.bmp --offset -1,0"},
};

class PrepareUsageTest : public PrepareCliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(PrepareUsageTest, ExitsTwoAndWritesNothing) {
  std::string args = GetParam().args;
  // Replaces the first OUT only, so a row may name the folder once. The row without an output has
  // none.
  if (const size_t at = args.find("OUT"); at != std::string::npos) {
    args.replace(at, 3, dir_.string());
  }
  EXPECT_EQ(Run(Path("picture.bmp") + " " + args), 2) << err_;
  EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, PrepareUsageTest, ::testing::ValuesIn(kUsageCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PrepareCliTest, MissingPictureFailsNamingIt) {
  EXPECT_EQ(Run(Path("absent.jpg") + " --output " + Path("out.bmp")), 1);
  EXPECT_NE(err_.find("absent.jpg"), std::string::npos) << err_;
  // One newline means the whole message is a single line.
  EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PrepareCliTest, NotAPictureFailsNamingIt) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // command reads it.
  std::ofstream(Path("not-a-picture.jpg")) << "plain text, no picture";
  EXPECT_EQ(Run(Path("not-a-picture.jpg") + " --output " + Path("out.png")), 1);
  EXPECT_NE(err_.find("not-a-picture.jpg"), std::string::npos) << err_;
  // Named once: "pictavo-cli: PATH: not a picture ...".
  EXPECT_EQ(err_.find("not-a-picture.jpg"), err_.rfind("not-a-picture.jpg")) << err_;
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PrepareCliTest, UnwritableOutputFailsNamingIt) {
  const std::string output = Path("no-such-folder") + "/out.bmp";
  EXPECT_EQ(Run(Path("picture.bmp") + " --output " + output), 1);
  EXPECT_NE(err_.find(output), std::string::npos) << err_;
  // Leftovers would also list the folder itself, so the command must not create the missing one.
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PrepareCliTest, FailureKeepsAnOlderOutput) {
  std::ofstream(Path("out.bmp")) << "older";
  EXPECT_EQ(Run(Path("absent.bmp") + " --output " + Path("out.bmp")), 1);
  // Five bytes are the word older; an emptied or deleted file would read as 0.
  EXPECT_EQ(ReadBytes(Path("out.bmp")).size(), 5u);
}

// Help needs no --output, whose absence otherwise exits with 2.
TEST_F(PrepareCliTest, HelpSucceeds) { EXPECT_EQ(Run("--help"), 0); }

}  // namespace
}  // namespace pictavo
