// End to end: `pictavo-cli generate` on a real picture, read back by `inspect --json`, by
// `render`, and tile by tile by netpbm's palmtopnm (a reader written elsewhere); every
// pixel must match the picture prepared through the library with the same settings.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/decode/image_load.h"
#include "imaging/prepare/prepare.h"
#include "prc/prc_database.h"
#include "prc/prc_reader.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace pictavo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using TempFolder = fixtures::TempDir;

using fixtures::CliCommand;
using fixtures::RunShell;
using Outcome = fixtures::ShellOutcome;

std::string Quote(const std::string& s) { return fixtures::ShellQuote(s); }

// A binary PPM (P6, maxval 255) as palmtopnm writes it.
bool ReadPpm(const std::string& text, int& w, int& h, std::vector<Rgb>& pixels) {
  // The text is the raw stdout of the decoder, so it may hold zero bytes; the string carries its
  // length and the stream reads past them.
  std::istringstream in(text);
  std::string magic;
  int maxval = 0;
  in >> magic >> w >> h >> maxval;
  // Checked before the sizes are cast to size_t below, where a negative width would become a huge
  // allocation.
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
  // Exactly one whitespace byte separates maxval from the pixels. Skipping whitespace with >>
  // instead would also swallow leading pixel bytes such as 10 or 32.
  in.get();
  pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (auto& p : pixels) {
    char c[3];
    // An unformatted read, which takes every byte as it is; data that ends inside a pixel makes
    // the whole picture fail.
    if (!in.read(c, 3)) return false;
    p = Rgb{static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])};
  }
  return true;
}

// The args and the settings say the same thing twice, once for the command and once for the
// library. If they drift apart, the pixel comparison fails although neither side is broken.
struct SettingsCase {
  const char* name;
  std::vector<std::string> args;
  AdjustmentSettings settings;
  const char* fileName;
  const char* databaseName;
};

// The first row gives no options, so it pins the command's defaults to the slider's start position
// and both displays. The second changes every setting and the scheme; there the name stored inside
// the database differs from the file name and does not contain "Sample".
const SettingsCase kSettingsCases[] = {
    {"defaults",
     {},
     {GammaFromPosition(kSliderStart), 0, 0, false, TargetDisplay::kBoth},
     "F3T3AgendaSample.pdb",
     "F3T3AgendaSample"},
    {"te_mask_adjusted",
     {"--target", "te", "--mask", "--gamma", "1.5", "--brightness", "20", "--contrast", "-10",
      "--scheme", "datebook"},
     {1.5f, 20, -10, true, TargetDisplay::kTE},
     "DatebookAgendaBG-Sample.pdb",
     "DatebookAgendaBG-PDat"},
};

// Empty: it exists only to carry the case as the test's parameter.
class GenerateRoundTrip : public ::testing::TestWithParam<SettingsCase> {};

// The steps share one folder and run in a fixed order: generate, prepare the reference picture in
// this process, then compare it with the output of inspect, render and palmtopnm in turn.
TEST_P(GenerateRoundTrip, InspectRenderAndPalmtopnmReadTheTilesBack) {
  const SettingsCase& c = GetParam();
  TempFolder folder;
  const std::string picture = folder / "sample.jpg";
  // Works on a copy because, without --output-dir, the database is expected beside the picture.
  fs::copy_file(std::string(PICTAVO_SOURCE_DIR) + "/samples/sample.jpg", picture);

  std::vector<std::string> args = {"generate", picture, "--name", "Sample"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome gen = RunShell(CliCommand(args));
  ASSERT_EQ(gen.status, 0) << gen.err;
  const std::string database = folder / c.fileName;
  EXPECT_EQ(gen.out, database + "\n");
  // Has to come before the render and tile steps, which add files of their own to the folder.
  EXPECT_EQ(folder.EntryCount(), 2u);  // the picture and the database, no temporary files

  // The picture as the library prepares it with the same settings.
  Image source;
  ASSERT_TRUE(ImageLoad(source, picture));
  Image prepared;
  const std::atomic<bool> cancel{false};
  ASSERT_TRUE(PreparePicture(source, prepared, c.settings, cancel).ok());
  // Fatal checks, since the 479 in the lookups and the loops up to 480 below rely on this exact
  // size.
  ASSERT_EQ(prepared.width(), 480);
  ASSERT_EQ(prepared.height(), 480);
  // Pixel (x, y) from the top.
  auto expected = [&prepared](int x, int y) { return prepared.GetPixelColour(x, 479 - y); };

  const Outcome inspect = RunShell(CliCommand({"inspect", "--json", database}));
  ASSERT_EQ(inspect.status, 0) << inspect.err;
  EXPECT_NE(inspect.out.find(std::string("\"name\": \"") + c.databaseName + "\""),
            std::string::npos)
      << inspect.out;
  for (const char* id : {"8000", "8010", "8020", "8030"}) {
    EXPECT_NE(inspect.out.find(std::string("\"id\": ") + id), std::string::npos) << id;
  }
  size_t tiles = 0;
  // Counts the matches by searching again one character past each hit; without the ++at the same
  // hit would be found for ever.
  for (size_t at = 0; (at = inspect.out.find("\"version\": 3, \"width\": 240, \"height\": 240",
                                             at)) != std::string::npos;
       ++at) {
    ++tiles;
  }
  EXPECT_EQ(tiles, 4u);
  EXPECT_EQ(inspect.out.find("\"error\""), std::string::npos);

  const std::string png = folder / "rendered.png";
  const Outcome render = RunShell(CliCommand({"render", database, "--output", png}));
  ASSERT_EQ(render.status, 0) << render.err;
  Image rendered;
  ASSERT_TRUE(ImageLoad(rendered, png));
  ASSERT_EQ(rendered.width(), 480);
  ASSERT_EQ(rendered.height(), 480);
  int renderMismatches = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 480; ++x) {
      // Adds 1 for each differing pixel, so a bad picture gives one failure with a count instead
      // of up to 230400 messages. Image rows count from the bottom, hence 479 - y for row y from
      // the top.
      renderMismatches += rendered.GetPixelColour(x, 479 - y) != expected(x, y);
    }
  }
  EXPECT_EQ(renderMismatches, 0);

  // Each tile through palmtopnm.
  Bytes bytes;
  ASSERT_TRUE(ReadWholeFile(database, bytes));
  PrcDatabaseInfo info;
  ASSERT_TRUE(ParsePrcDatabase(bytes, info));
  // Fatal, because the loop below indexes four resources without checking again.
  ASSERT_EQ(info.resources.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const PrcResourceInfo& r = info.resources[static_cast<size_t>(i)];
    // Also fixes the order: the position in the resource list decides which quarter of the picture
    // the tile is compared with.
    ASSERT_EQ(r.id, 8000 + 10 * i);
    const std::string tile = folder / ("tile" + std::to_string(i) + ".palm");
    // The stream is a temporary, destroyed at the end of this statement, so the tile is flushed
    // and closed before palmtopnm opens it.
    std::ofstream(tile, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data() + r.offset), r.size);
    const Outcome decoded = RunShell("palmtopnm " + Quote(tile));
    ASSERT_EQ(decoded.status, 0) << "tile " << i << ": " << decoded.err;
    int w = 0, h = 0;
    std::vector<Rgb> pixels;
    ASSERT_TRUE(ReadPpm(decoded.out, w, h, pixels)) << "tile " << i;
    ASSERT_EQ(w, 240);
    ASSERT_EQ(h, 240);
    int mismatches = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 240; ++x) {
        // Tiles run left to right, then down. For i = 2, pixel (5, 7) of the tile is entry 7 * 240
        // + 5 = 1685 and belongs at (0 * 240 + 5, 1 * 240 + 7) = (5, 247) of the whole picture.
        mismatches += pixels[static_cast<size_t>(y * 240 + x)] !=
                      expected((i % 2) * 240 + x, (i / 2) * 240 + y);
      }
    }
    EXPECT_EQ(mismatches, 0) << "tile " << i;
  }
}

// The case name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, GenerateRoundTrip, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct FailureCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the temporary folder
  int status;
};

// Status 2 is for arguments that are wrong or absent, 1 for files that cannot be read, written or
// understood. render_no_output names an existing picture, so the lack of --output is what decides.
const FailureCase kFailureCases[] = {
    {"missing_picture", {"generate", "@/none.jpg", "--name", "X"}, 1},
    {"name_with_separator", {"generate", "@/picture.jpg", "--name", "a/b"}, 2},
    {"missing_output_dir",
     {"generate", "@/picture.jpg", "--name", "X", "--output-dir", "@/missing"},
     1},
    {"no_name", {"generate", "@/picture.jpg"}, 2},
    {"bad_scheme", {"generate", "@/picture.jpg", "--name", "X", "--scheme", "other"}, 2},
    {"render_not_palm", {"render", "@/picture.jpg", "--output", "@/out.png"}, 1},
    {"render_missing", {"render", "@/none.pdb", "--output", "@/out.png"}, 1},
    {"render_no_output", {"render", "@/picture.jpg"}, 2},
    {"inspect_truncated_database", {"inspect", "@/short.pdb"}, 1},
};

// Failures: exit 1 with one line on stderr naming the file, and no file left behind.
TEST(CliFailures, ExitStatusMessageAndNoOutput) {
  for (const auto& c : kFailureCases) {
    TempFolder folder;
    fs::copy_file(std::string(PICTAVO_SOURCE_DIR) + "/samples/sample.jpg", folder / "picture.jpg");
    // 15 bytes, fewer than the 78 of a Palm database header.
    std::ofstream(folder / "short.pdb") << "F3T3AgendaShort";
    std::vector<std::string> args;
    for (std::string a : c.args) {
      // Drops the "@/" and puts the folder in its place: "@/none.jpg" becomes none.jpg inside the
      // folder. Other arguments pass unchanged.
      if (a.rfind("@", 0) == 0) a = folder / a.substr(2);
      args.push_back(a);
    }
    const Outcome o = RunShell(CliCommand(args));
    EXPECT_EQ(o.status, c.status) << c.name << ": " << o.err;
    if (c.status == 1) {
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.name << ": " << o.err;
      // Looks only for the folder's path, which is enough to show that the line names a file by
      // its full path whichever file the case is about.
      EXPECT_NE(o.err.find(folder / ""), std::string::npos) << c.name << ": " << o.err;
    }
    // The two are picture.jpg and short.pdb, written above for every case; a partial output or a
    // newly made output folder would raise the count.
    EXPECT_EQ(folder.EntryCount(), 2u) << c.name;
  }
}

// One bitmap file: inspect shows its frame and chain, render writes that bitmap.
TEST(CliBitmapFiles, InspectAndRenderOneBitmap) {
  TempFolder folder;
  // These files are shared with the fuzzing corpus and are only read here; the rendered picture
  // goes to the temporary folder.
  const std::string corpus = std::string(PICTAVO_SOURCE_DIR) + "/fuzz/corpus/palm_reader/";
  const Outcome framed = RunShell(CliCommand({"inspect", "--json", corpus + "framed_v3.bin"}));
  ASSERT_EQ(framed.status, 0) << framed.err;
  EXPECT_NE(framed.out.find("\"crcMatches\": true"), std::string::npos) << framed.out;
  EXPECT_NE(framed.out.find("\"compression\": \"scanline\""), std::string::npos);
  const Outcome chain = RunShell(CliCommand({"inspect", corpus + "chain_v1_v3.bin"}));
  ASSERT_EQ(chain.status, 0) << chain.err;
  EXPECT_NE(chain.out.find("bitmap 1 at 20: version 3"), std::string::npos) << chain.out;

  const std::string png = folder / "direct.png";
  const Outcome render =
      RunShell(CliCommand({"render", corpus + "v2_16bit_direct.bin", "--output", png}));
  ASSERT_EQ(render.status, 0) << render.err;
  Image image;
  ASSERT_TRUE(ImageLoad(image, png));
  // The colour checks below depend on this size: with two rows counted from the bottom, the top
  // one is y = 1.
  ASSERT_EQ(image.width(), 2);
  ASSERT_EQ(image.height(), 2);
  EXPECT_EQ(image.GetPixelColour(0, 1), (Rgb{255, 0, 0}));  // top row: red, green
  EXPECT_EQ(image.GetPixelColour(1, 1), (Rgb{0, 255, 0}));
  EXPECT_EQ(image.GetPixelColour(0, 0), (Rgb{0, 0, 255}));  // bottom row: blue, white
  EXPECT_EQ(image.GetPixelColour(1, 0), (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace pictavo
