// `prepare` shows the pixels the database holds: for palette pictures with transparency
// its output equals `render` of the database generated from the same picture, pixel for
// pixel, and carries no transparency (the handheld draws the background opaque).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "imaging/decode/image_load.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace pictavo {
namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::RunCli;

// Builds three palette pictures with transparency in memory and sends each down two paths: prepare
// straight to a PNG, and generate to a database that render turns into a PNG. Both results are
// decoded and compared by colour, and the prepared one is also searched for any sign of
// transparency. The palette and the stripe pattern give neighbouring areas different colours, so a
// wrong entry or a shifted pixel shows as a difference.
std::vector<Rgb> Ramp(int count) {
  std::vector<Rgb> palette;
  for (int i = 0; i < count; ++i) {
    // Needs at least 2 colours, or this divides by zero. Up to 256 colours each entry differs: of
    // 64, entry 5 gives 5 * 255 / 63 = 20, so the colour is 20, 235, 10.
    const auto v = static_cast<uint8_t>(i * 255 / (count - 1));
    palette.push_back(Rgb{v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2)});
  }
  return palette;
}

// Only the first sample is used, as the palette index. Stripes are 3 pixels wide and step every 5
// rows: at (7, 10) the sum is 2 + 2 = 4, which is entry 0 of 2 colours.
fixtures::SampleFn Stripes(int colours) {
  return [colours](int x, int y) {
    return std::array<uint16_t, 4>{static_cast<uint16_t>((x / 3 + y / 5) % colours), 0, 0, 0};
  };
}

struct TransparencyCase {
  // Also the name the picture is written under.
  const char* name;
  Bytes file;
};

TEST(PrepareTransparency, OutputIsTheRenderedDatabase) {
  std::vector<uint8_t> several(256);
  // Entry 0 is opaque and entry 255 fully transparent. The 256x256 stripes reach entry 85 + 51 =
  // 136, so opacities from 255 down to 119 occur in the picture.
  for (size_t i = 0; i < several.size(); ++i) several[i] = static_cast<uint8_t>(255 - i);
  // The first picture's 269 one-bit pixels end each row in a partly used byte. In the GIF the
  // transparent entry 5 lies on diagonals, for example at (2, 3).
  const TransparencyCase cases[] = {
      // One transparency value: entry 0 fully transparent.
      {"one.png", fixtures::MakePng({.width = 269,
                                     .height = 46,
                                     .colourType = 3,
                                     .bitDepth = 1,
                                     .palette = Ramp(2),
                                     .trns = {0},
                                     .samples = Stripes(2)})},
      // Several: every entry its own opacity.
      {"several.png", fixtures::MakePng({.width = 256,
                                         .height = 256,
                                         .colourType = 3,
                                         .bitDepth = 8,
                                         .palette = Ramp(256),
                                         .trns = several,
                                         .samples = Stripes(256)})},
      {"transparent.gif", fixtures::MakeGif({.screenWidth = 130,
                                             .screenHeight = 200,
                                             .globalPalette = Ramp(64),
                                             .localPalette = {},
                                             .width = 130,
                                             .height = 200,
                                             .transparent = 5,
                                             .index = [](int x, int y) { return (x + y) % 64; }})},
  };
  for (const TransparencyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, since the output and database names repeat and an older file
    // could hide a failure.
    fixtures::TempDir dir;
    const std::string picture = dir / c.name;
    fixtures::WriteFile(picture, c.file);

    const auto prepared = RunCli({"prepare", picture, "-o", dir / "prepared.png"});
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    const Bytes preparedBytes = fixtures::ReadFile(dir / "prepared.png");
    // The PNG chunk that holds transparency. Chunk types are stored uncompressed, so a plain byte
    // search finds one.
    const std::string tRNS = "tRNS";
    EXPECT_TRUE(std::search(preparedBytes.begin(), preparedBytes.end(), tRNS.begin(), tRNS.end()) ==
                preparedBytes.end());

    // No output folder is given; the database is then read from beside the picture.
    const auto generated = RunCli({"generate", picture, "--name", "Clear"});
    ASSERT_EQ(generated.status, 0) << generated.err;
    const auto rendered =
        RunCli({"render", dir / "F3T3AgendaClear.pdb", "-o", dir / "rendered.png"});
    ASSERT_EQ(rendered.status, 0) << rendered.err;

    Image expected;
    Image actual;
    ASSERT_TRUE(ImageLoad(expected, dir / "rendered.png"));
    ASSERT_TRUE(ImageLoad(actual, dir / "prepared.png"));
    EXPECT_EQ(actual.transparentIndex, kNoTransparentIndex);
    EXPECT_FALSE(actual.paletteOpacity);
    // The sizes must agree before the loop, which reads both pictures at the same coordinates.
    ASSERT_EQ(actual.width(), expected.width());
    ASSERT_EQ(actual.height(), expected.height());
    int differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
      for (int x = 0; x < actual.width(); ++x) {
        // Compares colours, not indices, so the two files may order their palettes differently.
        // Counting gives one failure with a total instead of one for each pixel.
        if (!(actual.GetPixelColour(x, y) == expected.GetPixelColour(x, y))) ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace pictavo
