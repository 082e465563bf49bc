// A picture whose file is damaged but still decodes (a JPEG cut short or with corrupt data,
// a PNG or GIF whose image data ends early) is prepared and generated all the same, with
// exactly one warning line on stderr and exit status 0; a whole file gives no warning.
#include <gtest/gtest.h>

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

std::array<uint16_t, 4> Grain(int x, int y) {
  return {static_cast<uint16_t>((x * 7 + y * 3) % 256), static_cast<uint16_t>((x * y) % 256),
          static_cast<uint16_t>((x + 2 * y) % 256), 0};
}

Bytes CutAt(const Bytes& file, double part) {
  return Bytes(file.begin(),
               file.begin() + static_cast<long>(static_cast<double>(file.size()) * part));
}

// A landscape: the fit reads every row, so damage anywhere in the data is met.
Bytes Jpeg() {
  return fixtures::MakeJpeg(fixtures::JpegSpec{.width = 700, .height = 300, .samples = Grain});
}

// A restart marker where none belongs, in the middle of the data: libjpeg warns and
// decodes the rest as grey.
Bytes CorruptJpeg() {
  Bytes file = Jpeg();
  const Bytes marker{0xFF, 0xD3};
  file.insert(file.begin() + static_cast<long>(file.size() / 2), marker.begin(), marker.end());
  return file;
}

Bytes Png() {
  std::vector<Rgb> palette;
  for (int i = 0; i < 256; ++i) palette.push_back(Rgb{static_cast<uint8_t>(i), 0, 255});
  return fixtures::MakePng(fixtures::PngSpec{
      .width = 300,
      .height = 200,
      .colourType = 3,
      .palette = palette,
      .trns = {},
      .samples = [](int x, int y) {
        return std::array<uint16_t, 4>{static_cast<uint16_t>((x * 31 + y * 17) % 256), 0, 0, 0};
      }});
}

Bytes Gif() {
  std::vector<Rgb> palette;
  for (int i = 0; i < 16; ++i) palette.push_back(Rgb{static_cast<uint8_t>(i * 16), 128, 0});
  return fixtures::MakeGif(fixtures::GifSpec{.screenWidth = 200,
                                             .screenHeight = 130,
                                             .globalPalette = palette,
                                             .localPalette = {},
                                             .width = 200,
                                             .height = 130,
                                             .index = [](int x, int y) { return (x * y) % 16; }});
}

struct DamageCase {
  const char* name;
  Bytes file;
  const char* damage;  // empty: a whole file
};

TEST(DamagedPicture, LoadsWithOneWarningLine) {
  const DamageCase cases[] = {
      {"whole.jpg", Jpeg(), ""},
      {"cut.jpg", CutAt(Jpeg(), 0.6), "the file ends early"},
      {"corrupt.jpg", CorruptJpeg(), "the picture data is corrupt"},
      {"whole.png", Png(), ""},
      {"cut.png", CutAt(Png(), 0.6), "the file ends early"},
      {"no-end.png", CutAt(Png(), 0.999), "the file ends early"},
      {"whole.gif", Gif(), ""},
      {"cut.gif", CutAt(Gif(), 0.6), "the file ends early"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir dir;
    const std::string picture = dir / c.name;
    fixtures::WriteFile(picture, c.file);
    const std::string warning =
        std::string(c.damage).empty()
            ? ""
            : "pictavo-cli: warning: " + picture + ": only partly readable (" + c.damage + ")\n";

    const auto prepared = RunCli({"prepare", picture, "-o", dir / "out.png"});
    EXPECT_EQ(prepared.status, 0) << prepared.err;
    EXPECT_EQ(prepared.err, warning);
    Image out;
    EXPECT_TRUE(ImageLoad(out, dir / "out.png"));
    EXPECT_EQ(out.width(), 480);

    const auto generated = RunCli({"generate", picture, "--name", "Damaged"});
    EXPECT_EQ(generated.status, 0) << generated.err;
    EXPECT_EQ(generated.err, warning);
    EXPECT_EQ(generated.out, dir / "F3T3AgendaDamaged.pdb\n");
  }
}

}  // namespace
}  // namespace pictavo
