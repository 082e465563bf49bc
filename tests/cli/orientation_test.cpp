// pictavo-cli and a photo whose EXIF block says it was taken with the camera turned: by
// default it is prepared upright, --offset and --align speak of it upright, and
// --orientation ignore takes the pixels as stored, in prepare and generate alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/decode/decoders.h"
#include "imaging/decode/image_load.h"
#include "imaging/encode/image_save.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace pictavo {
namespace {

using fixtures::RunCli;

std::vector<uint8_t> Photo(std::vector<uint8_t> app1) {
  fixtures::JpegSpec layout;
  layout.width = 640;
  layout.height = 400;
  layout.app1 = std::move(app1);
  layout.samples = [](int x, int y) {
    return std::array<uint16_t, 4>{static_cast<uint16_t>(x % 256), static_cast<uint16_t>(y % 256),
                                   static_cast<uint16_t>((x * y) % 256), 0};
  };
  return fixtures::MakeJpeg(layout);
}

// The stored pixels turned a quarter clockwise, as a viewer shows orientation 6.
Image QuarterClockwise(const Image& stored) {
  Image turned;
  EXPECT_TRUE(turned.Create(stored.height(), stored.width(), 24));
  for (int y = 0; y < turned.height(); ++y) {
    for (int x = 0; x < turned.width(); ++x) {
      // Upright row y (from the top) is stored column y, read from the stored bottom up.
      const Rgb c = stored.GetPixelColour(y, x);
      turned.SetPixelColour(x, turned.height() - 1 - y, c);
    }
  }
  return turned;
}

TEST(OrientationCli, UprightByDefaultStoredOnRequest) {
  fixtures::TempDir dir;
  const std::vector<uint8_t> plain = Photo({});
  fixtures::WriteFile(dir / "plain.jpg", plain);
  fixtures::WriteFile(dir / "turned.jpg", Photo(fixtures::ExifWithOrientation(6)));
  Image stored;
  ASSERT_TRUE(ImageLoadFromMemory(stored, plain));
  ASSERT_TRUE(ImageSaveBmp(QuarterClockwise(stored), dir / "upright.bmp"));

  struct Row {
    const char* name;
    std::vector<std::string> turned;     // arguments after the command and turned.jpg
    std::string reference;               // the picture that must give the same output
    std::vector<std::string> arguments;  // its arguments
  };
  const std::vector<Row> rows = {
      {"auto", {}, "upright.bmp", {}},
      {"auto, named", {"--orientation", "AUTO"}, "upright.bmp", {}},
      {"kept part upright", {"--align", "center"}, "upright.bmp", {"--align", "center"}},
      {"offset upright", {"--offset", "0,90"}, "upright.bmp", {"--offset", "0,90"}},
      {"ignore",
       {"--orientation", "ignore", "--align", "right"},
       "plain.jpg",
       {"--align", "right"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string command : {"prepare", "generate"}) {
      SCOPED_TRACE(command);
      const auto run = [&](const std::string& picture, std::vector<std::string> args,
                           const std::string& out) {
        std::vector<std::string> all = {command, dir / picture};
        if (command == "prepare") {
          all.insert(all.end(), {"--output", dir / (out + ".bmp")});
        } else {
          // The same name in folders of their own: the name is inside the database too.
          std::filesystem::create_directories(dir / out);
          all.insert(all.end(), {"--name", "photo", "--output-dir", dir / out});
        }
        all.insert(all.end(), args.begin(), args.end());
        const fixtures::ShellOutcome o = RunCli(all);
        EXPECT_EQ(o.status, 0) << o.err;
        if (command == "prepare") return fixtures::ReadFile(dir / (out + ".bmp"));
        std::vector<uint8_t> database = fixtures::ReadFile(dir / (out + "/F3T3Agendaphoto.pdb"));
        // The creation and modification dates are the runs' own.
        if (database.size() >= 48) std::fill(database.begin() + 36, database.begin() + 48, 0);
        return database;
      };
      const std::vector<uint8_t> got = run("turned.jpg", row.turned, "got");
      const std::vector<uint8_t> expected = run(row.reference, row.arguments, "expected");
      EXPECT_FALSE(got.empty());
      EXPECT_TRUE(got == expected);
    }
  }
}

TEST(OrientationCli, RefusesAnUnknownChoice) {
  fixtures::TempDir dir;
  fixtures::WriteFile(dir / "turned.jpg", Photo(fixtures::ExifWithOrientation(6)));
  const fixtures::ShellOutcome o =
      RunCli({"prepare", dir / "turned.jpg", "--output", dir / "out.bmp", "--orientation", "up"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("auto, ignore"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace pictavo
