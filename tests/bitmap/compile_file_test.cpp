// The file entry: extension dispatch, what the output holds after success and failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/compiler.h"
#include "prc/generate.h"
#include "support/bmp_fixture.h"

namespace pictavo {
namespace {

using bitmap_test::FileExists;
using bitmap_test::ReadBytes;
using bitmap_test::ScratchDir;
using bitmap_test::WriteBytes;

// Every pixel has the same palette index, so tests can tell tiles apart by that one number.
std::vector<uint8_t> Tile(uint8_t index) {
  return bitmap_test::MakePalmTileBmp(16, 4, [index](int, int) { return index; });
}

// The generation job's options, given one by one as its original callers did.
Status Compile(const std::string& in, const std::string& out, int32_t reserved = 0) {
  // Taking the options from TileCompileOptions, as InMemory does, is what lets the file's bytes be
  // compared with the in-memory result.
  const CompileOptions o = TileCompileOptions();
  return CompileBitmapFile(in, out, reserved, o.compression, o.kind, o.withColorTable,
                           o.transparency, o.hasNextBitmap, o.withLengthAndCrc, o.density);
}

std::vector<uint8_t> InMemory(const std::vector<uint8_t>& bmp) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(CompileBitmap(bmp, "bmp", TileCompileOptions(), out).ok());
  return out;
}

TEST(CompileBitmapFile, ExtensionInAnyCaseIsBmp) {
  // The name with two dots shows that the last dot decides the extension.
  for (const char* name : {"a.bmp", "b.BMP", "c.Bmp", "d.tile.bMp"}) {
    SCOPED_TRACE(name);
    // Each name gets its own folder, so an out.bin from an earlier pass cannot stand in for a
    // missing one.
    ScratchDir dir;
    WriteBytes(dir.File(name), Tile(3));
    ASSERT_TRUE(Compile(dir.File(name), dir.File("out.bin")).ok());
    EXPECT_EQ(ReadBytes(dir.File("out.bin")), InMemory(Tile(3)));
  }
}

TEST(CompileBitmapFile, DotOnlyInAFolderNameLeavesAnEmptyOutput) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("photos.old"));
  const std::string input = dir.File("photos.old/tile");
  WriteBytes(input, Tile(3));
  // The extension is whatever follows the last dot of the whole path, folder names included. Here
  // that is no known type, though the file holds a valid BMP.
  EXPECT_EQ(PathExtension(input), "old/tile");
  const Status s = Compile(input, dir.File("out.bin"));
  EXPECT_EQ(s.kind(), StatusKind::kNotThisFormat);
  EXPECT_NE(s.reason().find("old/tile"), std::string::npos) << s.reason();
  // The input could be read, so the output was created before the type was refused. Existence is
  // checked first because an empty read alone would not prove it.
  ASSERT_TRUE(FileExists(dir.File("out.bin")));
  EXPECT_TRUE(ReadBytes(dir.File("out.bin")).empty());
}

TEST(CompileBitmapFile, UnreadableInputCreatesNoOutput) {
  ScratchDir dir;
  const Status s = Compile(dir.File("missing.bmp"), dir.File("out.bin"));
  EXPECT_EQ(s.kind(), StatusKind::kIo);
  EXPECT_NE(s.reason().find("missing.bmp"), std::string::npos);
  // An input that cannot be read fails before the output is touched, unlike one that is read and
  // then refused.
  EXPECT_FALSE(FileExists(dir.File("out.bin")));
}

TEST(CompileBitmapFile, RejectedInputEmptiesAnEarlierBitmap) {
  ScratchDir dir;
  WriteBytes(dir.File("good.bmp"), Tile(3));
  ASSERT_TRUE(Compile(dir.File("good.bmp"), dir.File("out.bin")).ok());
  std::vector<uint8_t> cut = Tile(3);
  // One missing byte is enough: the last pixel row now runs past the end of the file.
  cut.resize(cut.size() - 1);
  WriteBytes(dir.File("cut.bmp"), cut);
  const Status s = Compile(dir.File("cut.bmp"), dir.File("out.bin"));
  EXPECT_EQ(s.kind(), StatusKind::kMalformed);
  EXPECT_NE(s.reason().find("cut.bmp"), std::string::npos);
  EXPECT_NE(s.reason().find("outside the file"), std::string::npos) << s.reason();
  // The earlier good bitmap must not survive a failed compile, or a caller could take it for the
  // new result.
  EXPECT_TRUE(ReadBytes(dir.File("out.bin")).empty());
}

TEST(CompileBitmapFile, SecondCallReplacesTheFirstsOutputAndReservedHasNoEffect) {
  ScratchDir dir;
  WriteBytes(dir.File("flat.bmp"), Tile(3));
  bitmap_test::BmpFixture f;
  // A single pixel makes the second output shorter than the first, so bytes left over from the
  // tile would show in the comparison.
  f.width = 1;
  f.height = 1;
  f.bitCount = 8;
  f.clrUsed = 1;
  f.palette = {{0, 0, 0}};
  WriteBytes(dir.File("small.bmp"), bitmap_test::MakeBmp(f));
  ASSERT_TRUE(Compile(dir.File("flat.bmp"), dir.File("out.bin")).ok());
  // A nonzero reserved value is passed here, and the result is compared with InMemory, which has
  // no such argument.
  ASSERT_TRUE(Compile(dir.File("small.bmp"), dir.File("out.bin"), 12345).ok());
  EXPECT_EQ(ReadBytes(dir.File("out.bin")), InMemory(bitmap_test::MakeBmp(f)));
  // No temporary files are left beside the output.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  // The three files are flat.bmp, small.bmp and out.bin.
  EXPECT_EQ(files, 3);
}

TEST(CompileBitmapFile, OtherInputsByExtension) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The inputs are tiny text pictures, one or two pixels wide, with upper-case extensions among
  // them.
  const Case cases[] = {
      {"a.pbitm", "x-\n-x\n"},
      {"a.XBM", "#define a_width 2\n#define a_height 1\nstatic char a_bits[] = {\n0x01};\n"},
      {"a.pbm", "P1 2 1 1 0"},
      {"a.PGM", "P2 2 1 9 1 9"},
      {"a.ppm", "P3 1 1 9 1 2 3"},
      {"a.pnm", "P1 2 1 1 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteBytes(dir.File(c.name), std::vector<uint8_t>(c.text.begin(), c.text.end()));
    const Status s =
        CompileBitmapFile(dir.File(c.name), dir.File("out.bin"), 0, Compression::kNone,
                          BitmapKind::kGrey1, 0, TransparencySpec{}, 0, 0, kDensityLow);
    ASSERT_TRUE(s.ok()) << s.reason();
    // The least possible output is a 16-byte header and one row: two 1-bit pixels padded to a
    // 16-bit word, so 18 bytes.
    EXPECT_GE(ReadBytes(dir.File("out.bin")).size(), 18u);
  }
}

TEST(CompileBitmapFile, OutputInAMissingFolderFails) {
  ScratchDir dir;
  WriteBytes(dir.File("a.bmp"), Tile(1));
  // Missing folders are not created. The reason must name the output path, since the input was
  // fine.
  const Status s = Compile(dir.File("a.bmp"), dir.File("no/such/out.bin"));
  EXPECT_EQ(s.kind(), StatusKind::kIo);
  EXPECT_NE(s.reason().find("out.bin"), std::string::npos) << s.reason();
}

}  // namespace
}  // namespace pictavo
