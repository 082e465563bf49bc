// Every way a command fails, with its whole failure line: "pictavo-cli: <reason>", where the
// file the reason concerns is named once, by the step that opened it, and nothing else
// stands in front. Nothing goes to stdout then, and no file is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace pictavo {
namespace {

using Bytes = std::vector<uint8_t>;

// What a case needs beyond the folder's files.
enum class Needs {
  kNothing,
  kNoReading,  // a file the user may not read: run as another user when the test is root
  kFullDisk,   // "full/" on a file system with no room left, in a namespace of its own
};

struct FailureCase {
  FailureCase(std::vector<std::string> a, std::string e, int s = 1, Needs n = Needs::kNothing,
              std::string v = {})
      : args(std::move(a)), err(std::move(e)), status(s), needs(n), env(std::move(v)) {}
  std::vector<std::string> args;  // "@/" stands for the temporary folder, here and in err
  std::string err;                // the whole of stderr
  int status;
  Needs needs;
  std::string env;  // an assignment in front of the command
};

// A little-endian BMP header of a 24-bit picture, with `pixels` bytes behind it.
Bytes BmpFile(int32_t width, int32_t height, size_t pixels) {
  Bytes b(54 + pixels, 0);
  b[0] = 'B';
  b[1] = 'M';
  StoreLe32(&b[2], static_cast<uint32_t>(b.size()));
  StoreLe32(&b[10], 54);
  StoreLe32(&b[14], 40);
  StoreLe32(&b[18], static_cast<uint32_t>(width));
  StoreLe32(&b[22], static_cast<uint32_t>(height));
  StoreLe16(&b[26], 1);
  StoreLe16(&b[28], 24);
  return b;
}

// The folder every case runs in: good and bad inputs of each kind.
void MakeInputs(const fixtures::TempDir& dir) {
  const Bytes jpeg = fixtures::MakeJpeg(
      fixtures::JpegSpec{.width = 16, .height = 16, .samples = [](int x, int y) {
                           return std::array<uint16_t, 4>{static_cast<uint16_t>(x * 16),
                                                          static_cast<uint16_t>(y * 16), 128, 0};
                         }});
  fixtures::WriteFile(dir / "picture.jpg", jpeg);
  fixtures::WriteFile(dir / "locked.jpg", jpeg);
  ASSERT_EQ(::chmod((dir / "locked.jpg").c_str(), 0), 0);
  // Cut inside the headers: no picture data at all.
  fixtures::WriteFile(dir / "damaged.jpg", Bytes(jpeg.begin(), jpeg.begin() + 200));
  fixtures::WriteFile(dir / "notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  fixtures::WriteFile(dir / "huge.bmp", BmpFile(100000, 100000, 0));
  fixtures::WriteFile(dir / "wide.bmp", BmpFile(70000, 1, 210000));
  fixtures::WriteFile(dir / "in.bmp", BmpFile(2, 2, 16));
  fixtures::WriteFile(dir / "damaged.bmp", Bytes(20, 'B'));
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "full").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(fixtures::RunCli({"generate", dir / "picture.jpg", "--name", "X"}).status, 0);
  const Bytes database = fixtures::ReadFile(dir / "F3T3AgendaX.pdb");
  fixtures::WriteFile(dir / "cut.pdb", Bytes(database.begin(), database.begin() + 50));
}

TEST(CliFailureLines, NameEachFileOnce) {
  const std::string noFile = "No such file or directory";
  const std::string noRoom = "No space left on device";
  const FailureCase cases[] = {
      // prepare: the picture, then the output.
      {{"prepare", "@/absent.jpg", "-o", "@/out.png"}, "@/absent.jpg: cannot open: " + noFile},
      {{"prepare", "@/locked.jpg", "-o", "@/out.png"},
       "@/locked.jpg: cannot open: Permission denied",
       1,
       Needs::kNoReading},
      {{"prepare", "@/folder", "-o", "@/out.png"}, "@/folder: cannot read: Is a directory"},
      {{"prepare", "@/notes.txt", "-o", "@/out.png"},
       "@/notes.txt: not a picture in a supported format (BMP, JPEG, GIF, PNG)"},
      {{"prepare", "@/damaged.jpg", "-o", "@/out.png"},
       "@/damaged.jpg: bad JPEG: Invalid JPEG file structure: missing SOS marker"},
      {{"prepare", "@/huge.bmp", "-o", "@/out.png"}, "@/huge.bmp: picture too large"},
      {{"prepare", "@/picture.jpg", "-o", "@/none/out.png"},
       "@/none/out.png: cannot write: " + noFile},
      {{"prepare", "@/picture.jpg", "-o", "@/full/out.bmp"},
       "@/full/out.bmp: cannot write: " + noRoom,
       1,
       Needs::kFullDisk},
      // generate: the picture, the Name, the work folder, the database.
      {{"generate", "@/absent.jpg", "--name", "X"}, "@/absent.jpg: cannot open: " + noFile},
      {{"generate", "@/notes.txt", "--name", "X"},
       "@/notes.txt: not a picture in a supported format (BMP, JPEG, GIF, PNG)"},
      {{"generate", "@/picture.jpg", "--name", "a/b"}, "the Name must not contain '/' or '\\'", 2},
      {{"generate", "@/picture.jpg", "--name", "X", "--output-dir", "@/none"},
       "@/none/F3T3AgendaX.pdb: cannot write: " + noFile},
      {{"generate", "@/picture.jpg", "--name", "X", "--output-dir", "@/full"},
       "@/full/F3T3AgendaX.pdb: cannot write: " + noRoom,
       1,
       Needs::kFullDisk},
      {{"generate", "@/picture.jpg", "--name", "Y"},
       "@/none: cannot create a work folder: " + noFile,
       1,
       Needs::kNothing,
       "TMPDIR=@/none"},
      // compile: the picture, then the bitmap file.
      {{"compile", "@/absent.bmp", "@/out.bin"}, "@/absent.bmp: cannot open: " + noFile},
      {{"compile", "@/notes.txt", "@/out.bin"},
       "@/notes.txt: unknown picture extension \"txt\" (bmp, pbitm, xbm, pbm, pgm, ppm or pnm)"},
      {{"compile", "@/damaged.bmp", "@/out.bin"},
       "@/damaged.bmp: BMP file of 20 bytes is shorter than its headers"},
      {{"compile", "@/wide.bmp", "@/out.bin"},
       "@/wide.bmp: picture of 70000x1 does not fit a bitmap header (65535 at most)"},
      {{"compile", "@/in.bmp", "@/none/out.bin"}, "@/none/out.bin: cannot write: " + noFile},
      {{"compile", "@/in.bmp", "@/folder"}, "@/folder: cannot write: Is a directory"},
      {{"compile", "@/in.bmp", "@/pipe"}, "@/pipe: cannot write: not a regular file"},
      {{"compile", "@/in.bmp", "@/full/out.bin"},
       "@/full/out.bin: cannot write: " + noRoom,
       1,
       Needs::kFullDisk},
      // inspect and render: the Palm file, then render's picture.
      {{"inspect", "@/absent.pdb"}, "@/absent.pdb: cannot open: " + noFile},
      {{"inspect", "@/folder"}, "@/folder: cannot read: Is a directory"},
      {{"inspect", "@/notes.txt"}, "@/notes.txt: not a Palm database or bitmap"},
      {{"inspect", "@/cut.pdb"}, "@/cut.pdb: too short for a database header (50 bytes)"},
      {{"render", "@/absent.pdb", "-o", "@/out.png"}, "@/absent.pdb: cannot open: " + noFile},
      {{"render", "@/cut.pdb", "-o", "@/out.png"},
       "@/cut.pdb: too short for a database header (50 bytes)"},
      {{"render", "@/F3T3AgendaX.pdb", "-o", "@/none/out.png"},
       "@/none/out.png: cannot write: " + noFile},
      {{"render", "@/F3T3AgendaX.pdb", "-o", "@/full/out.png"},
       "@/full/out.png: cannot write: " + noRoom,
       1,
       Needs::kFullDisk},
  };
  fixtures::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeInputs(dir));
  const std::vector<std::string> before = dir.Names();
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // for the other user
  }
  for (const FailureCase& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(fixtures::InFolder(a, dir.path()));
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args.back());
    std::string command = fixtures::CliCommand(args);
    if (!c.env.empty())
      command =
          "env " + fixtures::ShellQuote(fixtures::InFolder(c.env, dir.path())) + " " + command;
    if (c.needs == Needs::kNoReading && root) {
      // Root reads whatever the mode says: the user "nobody" does not.
      command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
    }
    if (c.needs == Needs::kFullDisk) {
      // A tiny file system over full/, seen only by this command, filled to the brim.
      const std::string full = fixtures::ShellQuote(dir / "full");
      command = "unshare -rm sh -c " +
                fixtures::ShellQuote("mount -t tmpfs -o size=16k pictavo-full " + full +
                                     " || exit 77; (cat /dev/zero >" + full +
                                     "/filler) 2>/dev/null; exec " + command);
    }
    const fixtures::ShellOutcome o = fixtures::RunShell(command);
    if (c.needs == Needs::kFullDisk && o.status == 77) {
      std::printf("skipped: no mount namespace of our own here (%s)\n", o.err.c_str());
      continue;
    }
    EXPECT_EQ(o.err, "pictavo-cli: " + fixtures::InFolder(c.err, dir.path()) + "\n");
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(dir.Names(), before);
  }
}

}  // namespace
}  // namespace pictavo
