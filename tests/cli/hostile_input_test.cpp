// Hostile and odd inputs through the command line: each is refused at once with what is
// wrong in it and the limit where one applies, or read right; none costs more than it
// could need, none blocks, and no input is ever overwritten. Large inputs are sparse
// files: a refusal before reading costs nothing. (What each costs in time and memory is
// measured by scripts/bench-hostile, not here.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace pictavo {
namespace {

using Bytes = std::vector<uint8_t>;

void Sparse(const std::string& path, off_t size, const Bytes& head = {}) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  if (!head.empty()) {
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  }
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A small PNG whose header claims `side` x `side`: the header is all a refusal reads.
Bytes ClaimingPng(uint32_t side) {
  Bytes png = fixtures::MakePng(fixtures::PngSpec{.width = 1,
                                                  .height = 1,
                                                  .colourType = 2,
                                                  .bitDepth = 16,
                                                  .interlaced = true,
                                                  .palette = {},
                                                  .trns = {},
                                                  .samples = [](int, int) {
                                                    return std::array<uint16_t, 4>{1, 2, 3, 0};
                                                  }});
  StoreBe32(&png[16], side);  // IHDR's width and height, then its CRC
  StoreBe32(&png[20], side);
  StoreBe32(&png[29], Crc32(&png[12], 17));
  return png;
}

// A 16x16 progressive grey JPEG, then with its last scan repeated `extraScans` times, or
// with its frame claiming `side` x `side`.
Bytes ProgressiveJpeg(int extraScans, uint16_t side = 0) {
  Bytes jpeg = fixtures::MakeJpeg(fixtures::JpegSpec{
      .width = 16, .height = 16, .components = 1, .progressive = true, .samples = [](int x, int y) {
        return std::array<uint16_t, 4>{static_cast<uint16_t>(x * 16 + y), 0, 0, 0};
      }});
  size_t sof = 0, lastScan = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF) continue;
    if (jpeg[i + 1] == 0xC2 && sof == 0) sof = i;
    if (jpeg[i + 1] == 0xDA) lastScan = i;
  }
  if (side != 0) {
    StoreBe16(&jpeg[sof + 5], side);
    StoreBe16(&jpeg[sof + 7], side);
  }
  const Bytes scan(jpeg.begin() + static_cast<long>(lastScan), jpeg.end() - 2);
  Bytes out(jpeg.begin(), jpeg.end() - 2);
  for (int i = 0; i < extraScans; ++i) out.insert(out.end(), scan.begin(), scan.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

Bytes Picture() {
  return fixtures::MakeJpeg(
      fixtures::JpegSpec{.width = 16, .height = 16, .samples = [](int x, int y) {
                           return std::array<uint16_t, 4>{static_cast<uint16_t>(x * 16),
                                                          static_cast<uint16_t>(y * 16), 128, 0};
                         }});
}

// A version-2 Palm bitmap of 8192x8192 8-bit pixels, scanline-compressed into a few bytes.
Bytes BigPalmBitmap() {
  Bytes b(16 + 2 + 64, 0);
  StoreBe16(&b[0], 8192);
  StoreBe16(&b[2], 8192);
  StoreBe16(&b[4], 8192);
  StoreBe16(&b[6], 0x8000);  // compressed
  b[8] = 8;
  b[9] = 2;
  StoreBe16(&b[16], static_cast<uint32_t>(b.size() - 16));
  return b;
}

void MakeInputs(const fixtures::TempDir& dir) {
  const Bytes picture = Picture();
  fixtures::WriteFile(dir / "picture.jpg", picture);
  ASSERT_EQ(fixtures::RunCli({"generate", dir / "picture.jpg", "--name", "X"}).status, 0);
  ASSERT_EQ(fixtures::RunCli({"prepare", dir / "picture.jpg", "-o", dir / "q.png"}).status, 0);
  ASSERT_EQ(fixtures::RunCli({"prepare", dir / "picture.jpg", "-o", dir / "q.bmp"}).status, 0);
  ASSERT_EQ(fixtures::RunCli({"compile", dir / "q.bmp", dir / "q.bin"}).status, 0);
  ASSERT_EQ(::symlink("q.png", (dir / "link.png").c_str()), 0);
  fixtures::WriteFile(dir / "bitmap.png", fixtures::ReadFile(dir / "q.bin"));
  ASSERT_EQ(::link((dir / "q.bmp").c_str(), (dir / "hard.bmp").c_str()), 0);
  // A database name that would set the terminal's title and erase its line.
  Bytes database = fixtures::ReadFile(dir / "F3T3AgendaX.pdb");
  const std::string name = "\x1B]0;owned\x07\x1B[2K";
  std::fill(database.begin(), database.begin() + 32, uint8_t{0});
  std::copy(name.begin(), name.end(), database.begin());
  fixtures::WriteFile(dir / "escapes.pdb", database);

  ASSERT_EQ(::mkfifo((dir / "pipe.pdb").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.bmp").c_str(), 0644), 0);
  Sparse(dir / "1g.pdb", off_t{1} << 30);
  Sparse(dir / "10g.pdb", off_t{10} << 30);
  Sparse(dir / "3g.png", off_t{3} << 30);
  Sparse(dir / "signed.png", off_t{3} << 30, Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  Sparse(dir / "signed.gif", off_t{3} << 30, Bytes{'G', 'I', 'F', '8', '9', 'a'});
  Sparse(dir / "signed.bmp", off_t{3} << 30, Bytes{'B', 'M'});
  // An RLE8 BMP of 100x100 whose runs would take the rest of 3 GB.
  Bytes rle(54, 0);
  rle[0] = 'B';
  rle[1] = 'M';
  StoreLe32(&rle[10], 54 + 1024);
  StoreLe32(&rle[14], 40);
  StoreLe32(&rle[18], 100);
  StoreLe32(&rle[22], 100);
  StoreLe16(&rle[26], 1);
  StoreLe16(&rle[28], 8);
  StoreLe32(&rle[30], 1);
  Sparse(dir / "rle.bmp", off_t{3} << 30, rle);
  fixtures::WriteFile(dir / "scans.jpg", ProgressiveJpeg(520));
  fixtures::WriteFile(dir / "coefficients.jpg", ProgressiveJpeg(0, 65500));
  fixtures::WriteFile(dir / "interlaced.png", ClaimingPng(36000));
  Bytes gif = fixtures::MakeGif(fixtures::GifSpec{.screenWidth = 1,
                                                  .screenHeight = 1,
                                                  .globalPalette = {{0, 0, 0}, {255, 255, 255}},
                                                  .localPalette = {},
                                                  .width = 1,
                                                  .height = 1,
                                                  .index = [](int, int) { return 1; }});
  StoreLe16(&gif[6], 60000);
  StoreLe16(&gif[8], 60000);
  fixtures::WriteFile(dir / "bomb.gif", gif);
  fixtures::WriteFile(dir / "big.bin", BigPalmBitmap());
  Bytes zeroWidth = picture;
  for (size_t i = 0; i + 8 < zeroWidth.size(); ++i) {
    if (zeroWidth[i] == 0xFF && zeroWidth[i + 1] == 0xC0) {
      StoreBe16(&zeroWidth[i + 7], 0);
      break;
    }
  }
  fixtures::WriteFile(dir / "width0.jpg", zeroWidth);
  Bytes os2(14 + 64 + 16, 0);
  os2[0] = 'B';
  os2[1] = 'M';
  StoreLe32(&os2[14], 64);
  fixtures::WriteFile(dir / "os2.bmp", os2);
  StoreLe32(&os2[14], 0x7FFFFFFF);
  fixtures::WriteFile(dir / "hugeheader.bmp", os2);
  fixtures::WriteFile(dir / "cut.pgm",
                      Bytes{'P', '5', ' ', '4', ' ', '8', ' ', '2', '5', '5', '\n', 1, 2});
  const std::string xbm = "#define a_width 8 #define a_height 1 static char a_bits[] = {0x01};";
  fixtures::WriteFile(dir / "one-line.xbm", Bytes(xbm.begin(), xbm.end()));
}

struct Case {
  std::vector<std::string> args;  // "@/" stands for the folder, here and in err
  std::string err;                // the whole of stderr
  int status = 1;
};

TEST(HostileInput, RefusedAtOnceSayingWhatIsWrong) {
  const fixtures::TempDir dir;
  MakeInputs(dir);
  const std::string notPicture = "not a picture in a supported format (BMP, JPEG, GIF, PNG)";
  const Case cases[] = {
      // Files too large are refused before any byte is read; a FIFO never blocks.
      {{"render", "@/1g.pdb", "-o", "@/o.png"},
       "@/1g.pdb: file too large: 1073741824 bytes, the limit is 67108864"},
      {{"inspect", "@/10g.pdb"},
       "@/10g.pdb: file too large: 10737418240 bytes, the limit is 67108864"},
      {{"prepare", "@/3g.png", "-o", "@/o.png"}, "@/3g.png: " + notPicture},
      {{"prepare", "@/rle.bmp", "-o", "@/o.png"},
       "@/rle.bmp: RLE BMP data too large: 3221224394 bytes, the limit is 671088640"},
      // Read in pieces: refused for what is wrong in their first bytes.
      {{"prepare", "@/signed.bmp", "-o", "@/o.png"},
       "@/signed.bmp: BMP info header of 0 bytes is not supported"},
      {{"prepare", "@/signed.png", "-o", "@/o.png"},
       "@/signed.png: bad PNG: [00][00][00][00]: invalid chunk type"},
      {{"prepare", "@/signed.gif", "-o", "@/o.png"},
       "@/signed.gif: bad GIF: Wrong record type detected"},
      {{"render", "@/pipe.pdb", "-o", "@/o.png"}, "@/pipe.pdb: not a regular file (a pipe)"},
      {{"inspect", "@/pipe.pdb"}, "@/pipe.pdb: not a regular file (a pipe)"},
      {{"prepare", "@/pipe.png", "-o", "@/o.png"}, "@/pipe.png: not a regular file (a pipe)"},
      {{"compile", "@/pipe.bmp", "@/o.bin"}, "@/pipe.bmp: not a regular file (a pipe)"},
      // Work bounded by what the picture can be.
      {{"prepare", "@/scans.jpg", "-o", "@/o.png"},
       "@/scans.jpg: progressive JPEG has more than 500 scans (the limit)"},
      {{"prepare", "@/coefficients.jpg", "-o", "@/o.png"},
       "@/coefficients.jpg: progressive JPEG of 65500x65500 needs 8185 MiB for its "
       "coefficients; the limit for a file of this size is 64 MiB"},
      {{"prepare", "@/interlaced.png", "-o", "@/o.png"},
       "@/interlaced.png: interlaced PNG of 36000x36000 needs 3708 MiB decoded whole; the "
       "limit is 256 MiB"},
      {{"prepare", "@/bomb.gif", "-o", "@/o.png"},
       "@/bomb.gif: GIF of 60000x60000 needs 430 MiB decoded whole; the limit is 256 MiB"},
      {{"render", "@/big.bin", "-o", "@/o.png", "--size", "128"},
       "@/big.bin: bitmap of 8192x8192 has more pixels than render takes (16777216, "
       "4096x4096)"},
      // Messages that say which format and what in it.
      {{"prepare", "@/width0.jpg", "-o", "@/o.png"},
       "@/width0.jpg: bad JPEG: the frame header gives a width or height of 0"},
      {{"prepare", "@/os2.bmp", "-o", "@/o.png"},
       "@/os2.bmp: OS/2 2.x BMP (a 64-byte info header) is not supported"},
      {{"prepare", "@/hugeheader.bmp", "-o", "@/o.png"},
       "@/hugeheader.bmp: BMP info header of 2147483647 bytes is not supported"},
      {{"compile", "@/cut.pgm", "@/o.bin"},
       "@/cut.pgm: PNM: the pixel data ends early (2 of 32 bytes)"},
      // An output that is the input, by any path or link, is refused.
      {{"prepare", "@/q.png", "--output", "@/q.png"},
       "@/q.png: the same file as the input @/q.png; writing it would destroy it"},
      {{"prepare", "@/q.png", "--output", "@/link.png"},
       "@/link.png: the same file as the input @/q.png; writing it would destroy it"},
      {{"compile", "@/q.bmp", "@/q.bmp"},
       "@/q.bmp: the same file as the input @/q.bmp; writing it would destroy it"},
      {{"compile", "@/q.bmp", "@/hard.bmp"},
       "@/hard.bmp: the same file as the input @/q.bmp; writing it would destroy it"},
      {{"render", "@/bitmap.png", "-o", "@/bitmap.png"},
       "@/bitmap.png: the same file as the input @/bitmap.png; writing it would destroy it"},
  };
  const Bytes png = fixtures::ReadFile(dir / "q.png");
  const Bytes bmp = fixtures::ReadFile(dir / "q.bmp");
  const Bytes palm = fixtures::ReadFile(dir / "bitmap.png");
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(fixtures::InFolder(a, dir.path()));
    const fixtures::ShellOutcome r = fixtures::RunCli(args);
    SCOPED_TRACE(args[0] + " " + args[1]);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, "pictavo-cli: " + fixtures::InFolder(c.err, dir.path()) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_NE(::access((dir / "o.png").c_str(), F_OK), 0);
    EXPECT_NE(::access((dir / "o.bin").c_str(), F_OK), 0);
  }
  EXPECT_EQ(fixtures::ReadFile(dir / "q.png"), png);
  EXPECT_EQ(fixtures::ReadFile(dir / "q.bmp"), bmp);
  EXPECT_EQ(fixtures::ReadFile(dir / "bitmap.png"), palm);
}

TEST(HostileInput, OddInputsReadRight) {
  const fixtures::TempDir dir;
  MakeInputs(dir);
  // inspect shows the name's control characters, never sends them.
  const fixtures::ShellOutcome inspected = fixtures::RunCli({"inspect", dir / "escapes.pdb"});
  EXPECT_EQ(inspected.status, 0) << inspected.err;
  EXPECT_NE(inspected.out.find("\n  name: \\x1B]0;owned\\x07\\x1B[2K\n"), std::string::npos)
      << inspected.out;
  EXPECT_EQ(inspected.out.find('\x1B'), std::string::npos);
  const fixtures::ShellOutcome json = fixtures::RunCli({"inspect", "--json", dir / "escapes.pdb"});
  EXPECT_NE(json.out.find("\"name\": \"\\u001b]0;owned\\u0007\\u001b[2K\""), std::string::npos)
      << json.out;
  // A BMP without its file header is still found by its first bytes.
  Bytes dib(40 + 16, 0);
  StoreLe32(&dib[0], 40);
  StoreLe32(&dib[4], 2);
  StoreLe32(&dib[8], 2);
  StoreLe16(&dib[12], 1);
  StoreLe16(&dib[14], 24);
  fixtures::WriteFile(dir / "headerless.bmp", dib);
  const fixtures::ShellOutcome prepared =
      fixtures::RunCli({"prepare", dir / "headerless.bmp", "-o", dir / "headerless.png"});
  EXPECT_EQ(prepared.status, 0) << prepared.err;
  // A one-line XBM compiles to its one row.
  const fixtures::ShellOutcome xbm =
      fixtures::RunCli({"compile", dir / "one-line.xbm", dir / "xbm.bin"});
  ASSERT_EQ(xbm.status, 0) << xbm.err;
  const Bytes bitmap = fixtures::ReadFile(dir / "xbm.bin");
  ASSERT_EQ(bitmap.size(), 18u);
  EXPECT_EQ(bitmap[16], 0x80);
}

}  // namespace
}  // namespace pictavo
