// `render --size`, the thumbnailer's command: a generated database comes out with its longer
// side at the size asked for, each handheld pixel a sharp block; a database that is no
// agenda background, a damaged one or no database at all gives no PNG, a line on stderr and
// exit status 1, never a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/decode/image_load.h"
#include "prc/prc_database.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace pictavo {
namespace {

namespace fs = std::filesystem;
using fixtures::RunCli;

// The bundled sample as a database, rendered at the handheld's own size.
class RenderSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string picture = folder / "sample.jpg";
    // The database is written beside its picture, so working on a copy keeps the source tree
    // unchanged.
    fs::copy_file(std::string(PICTAVO_SOURCE_DIR) + "/samples/sample.jpg", picture);
    const auto gen = RunCli({"generate", picture, "--name", "Sample"});
    ASSERT_EQ(gen.status, 0) << gen.err;
    database = folder / "F3T3AgendaSample.pdb";
    // Without --size this gives the reference picture that thumbnails are compared with.
    const auto full = RunCli({"render", database, "--output", folder / "full.png"});
    ASSERT_EQ(full.status, 0) << full.err;
    ASSERT_TRUE(ImageLoad(handheld, folder / "full.png"));
    // The thumbnail test has 480 written into its arithmetic, so any other width must stop here.
    ASSERT_EQ(handheld.width(), 480);
  }

  fixtures::TempDir folder;
  std::string database;
  Image handheld;
};

TEST_F(RenderSizeTest, ThumbnailSizesCopyTheHandheldPixelUnderEachCentre) {
  // Two sizes shrink the picture and one doubles it.
  for (int size : {128, 256, 960}) {
    const std::string png = folder / ("thumb" + std::to_string(size) + ".png");
    const auto r = RunCli({"render", database, "--size", std::to_string(size), "--output", png});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Image thumb;
    ASSERT_TRUE(ImageLoad(thumb, png));
    ASSERT_EQ(thumb.width(), size);
    ASSERT_EQ(thumb.height(), size);
    int mismatches = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        // The centre of thumbnail pixel x lies at (x + 0.5) * 480 / size, doubled here to stay in
        // integers. At size 128, x = 0 gives 480 / 256 = 1 and x = 127 gives 478. At size 960, x =
        // 0 and 1 both give 0 and x = 2 gives 1, so each handheld pixel becomes a 2x2 block.
        const int sx = (2 * x + 1) * 480 / (2 * size);
        const int sy = (2 * y + 1) * 480 / (2 * size);
        mismatches += thumb.GetPixelColour(x, y) != handheld.GetPixelColour(sx, sy);
      }
    }
    EXPECT_EQ(mismatches, 0) << size;
  }
}

// The way a thumbnail service that reads through its own descriptor calls the command: it
// creates the output empty and holds it open; the picture must arrive in that very file.
TEST_F(RenderSizeTest, AnEmptyOutputHeldOpenIsFilledInPlace) {
  const std::string png = folder / "held.png";
  fixtures::WriteFile(png, {});
  const int held = ::open(png.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  const auto r = RunCli({"render", database, "--size", "64", "--output", png});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> seen(1 << 16);
  const ssize_t n = ::pread(held, seen.data(), seen.size(), 0);
  ::close(held);
  ASSERT_GT(n, 0);
  seen.resize(static_cast<size_t>(n));
  EXPECT_EQ(seen, fixtures::ReadFile(png));
  Image thumb;
  ASSERT_TRUE(ImageLoad(thumb, png));
  EXPECT_EQ(thumb.width(), 64);
}

// Both naming schemes' databases are backgrounds.
TEST_F(RenderSizeTest, TheDatebookSchemeRendersToo) {
  const auto gen =
      RunCli({"generate", folder / "sample.jpg", "--name", "S", "--scheme", "datebook"});
  ASSERT_EQ(gen.status, 0) << gen.err;
  const std::string png = folder / "datebook.png";
  const auto r = RunCli({"render", folder / "DatebookAgendaBG-S.pdb", "--output", png});
  ASSERT_EQ(r.status, 0) << r.err;
  Image shown;
  ASSERT_TRUE(ImageLoad(shown, png));
  EXPECT_EQ(shown.width(), 480);
  EXPECT_EQ(shown.GetPixelColour(100, 100), handheld.GetPixelColour(100, 100));
}

struct BadCase {
  // Chooses the input file in Input and, for the two size cases, the --size value in the test.
  const char* name;
  int expectedStatus;
  const char* expectedError;  // a part of the line on stderr
};

class RenderRefusesTest : public RenderSizeTest, public ::testing::WithParamInterface<BadCase> {
 protected:
  // The file each case renders.
  std::string Input(const std::string& name) {
    const std::string path = folder / "input.pdb";
    std::vector<uint8_t> bytes = fixtures::ReadFile(database);
    if (name == "truncated") {
      bytes.resize(bytes.size() / 2);
    } else if (name == "no_bitmaps" || name == "two_bitmaps") {
      PrcDatabase other(0);
      other.SetName("AddressDB");
      other.SetType("DATA");
      other.SetCreator("addr");
      other.SetAttributes(0x0001);  // a resource database
      for (int id : {1000, 1001}) {
        auto resource = std::make_unique<PrcResource>();
        resource->SetType(name == "no_bitmaps" ? "tSTR" : "Tbmp");
        resource->SetId(id);
        resource->SetData(std::vector<uint8_t>(64, 0x11));
        EXPECT_TRUE(other.AddResource(resource));
      }
      bytes.clear();
      EXPECT_TRUE(other.Write(bytes).ok());
    } else if (name == "foreign_type" || name == "foreign_creator") {
      // The type and creator at the header's offsets 60 and 64, as another program's.
      const size_t at = name == "foreign_type" ? 60 : 64;
      const char* other = name == "foreign_type" ? "DATA" : "addr";
      std::copy(other, other + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (name == "tile_missing") {
      // Entry 3's id (after type) from 8030 to 8031.
      bytes[78 + 30 + 4 + 1] = static_cast<uint8_t>(bytes[78 + 30 + 4 + 1] + 1);
    } else if (name == "not_palm") {
      fixtures::PngSpec png;
      png.samples = [](int, int) { return std::array<uint16_t, 4>{10, 20, 30, 255}; };
      bytes = fixtures::MakePng(png);
    } else if (name == "empty") {
      bytes.clear();
    }
    fixtures::WriteFile(path, bytes);
    return path;
  }
};

TEST_P(RenderRefusesTest, NoThumbnailAndAClearExitStatus) {
  const BadCase& c = GetParam();
  const std::string input = Input(c.name);
  const std::string png = folder / "thumb.png";
  std::vector<std::string> args = {"render", input, "--output", png, "--size", "128"};
  // Overwrites the last argument, so the --size value must stay at the end of the list.
  if (std::string(c.name) == "size_zero") args.back() = "0";
  if (std::string(c.name) == "size_too_large") args.back() = "4097";
  const auto r = RunCli(args);
  EXPECT_EQ(r.status, c.expectedStatus) << r.err;
  EXPECT_NE(r.err.find(c.expectedError), std::string::npos) << r.err;
  // Not even an empty or partial PNG may remain.
  EXPECT_FALSE(fs::exists(png));
}

const BadCase kBadCases[] = {
    {"no_bitmaps", 1, "input.pdb: not an agenda background"},
    {"two_bitmaps", 1, "input.pdb: not an agenda background"},
    {"foreign_type", 1, "input.pdb: not an agenda background: type \"DATA\""},
    {"foreign_creator", 1,
     "input.pdb: not an agenda background: type \"rsrc\" and creator \"addr\""},
    {"tile_missing", 1, "input.pdb: not an agenda background: bitmaps 8000"},
    {"truncated", 1, "input.pdb: "},
    {"not_palm", 1, "input.pdb: "},
    {"empty", 1, "input.pdb: "},
    {"size_zero", 2, "--size"},
    {"size_too_large", 2, "--size"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, RenderRefusesTest, ::testing::ValuesIn(kBadCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pictavo
