// The generation job: naming, the Name's refusals and conversion, cancelling, progress
// steps and the tiles that end up in the database.
#include "prc/generate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/palm_decoder.h"
#include "imaging/prepare/palm_palette.h"
#include "prc/generate_naming.h"
#include "prc/prc_database.h"
#include "prc/prc_reader.h"
#include "prc/text_encoding.h"
#include "prc/work_folder.h"
#include "support/fixtures.h"

namespace pictavo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using TempFolder = fixtures::TempDir;

// An 8-bit picture on the Palm palette; `indexAt(x, y)` with y from the top.
template <typename F>
Image PalmPicture8(int width, int height, F indexAt) {
  Image image;
  EXPECT_TRUE(image.Create(width, height, 8));
  const auto& palette = PalmSystemPalette();
  for (int i = 0; i < 256; ++i) image.SetPaletteEntry(i, palette[static_cast<size_t>(i)]);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.SetPixelIndex(x, height - 1 - y, indexAt(x, y));
  }
  return image;
}

struct JobRun {
  TempFolder pictures;
  TempFolder work;
  GenerateRequest request;
  std::atomic<bool> cancel{false};
  int steps = 0;
  std::function<void()> onStep = [this] { ++steps; };

  explicit JobRun(const std::string& name = "Beach",
                  NamingScheme scheme = NamingScheme::kT3AgendaBg) {
    request.picturePath = pictures / "beach.jpg";
    request.name = name;
    request.scheme = scheme;
    request.workFolder = work / "";
  }
  GenerateResult Go(const Image& prepared) {
    return GenerateDatabase(prepared, request, cancel, onStep);
  }
};

Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// The indices of the tile stored under `id`.
PalmPicture TileOf(const Bytes& database, int id) {
  PrcDatabaseInfo info;
  Status s = ParsePrcDatabase(database, info);
  EXPECT_TRUE(s) << s.reason();
  for (const auto& r : info.resources) {
    if (r.id != id) continue;
    const auto data = std::span<const uint8_t>(database).subspan(r.offset, r.size);
    PalmBitmapInfo bitmap;
    EXPECT_TRUE(ParsePalmBitmapHeader(data, 0, bitmap));
    PalmPicture picture;
    EXPECT_TRUE(DecodePalmBitmap(data, bitmap, picture));
    return picture;
  }
  ADD_FAILURE() << "no resource " << id;
  return {};
}

struct NamingCase {
  NamingScheme scheme;
  const char* name;
  const char* fileBase;
  const char* databaseName;  // after the 31-byte cut
  const char* creator;
};

constexpr NamingCase kNamingCases[] = {
    {NamingScheme::kT3AgendaBg, "Beach", "F3T3AgendaBeach", "F3T3AgendaBeach", "F3BG"},
    {NamingScheme::kDatebook, "Beach", "DatebookAgendaBG-Beach", "DatebookAgendaBG-PDat", "PDat"},
    {NamingScheme::kT3AgendaBg, "abcdefghijklmnopqrstuvwxyz0123",
     "F3T3Agendaabcdefghijklmnopqrstuvwxyz0123", "F3T3Agendaabcdefghijklmnopqrstu", "F3BG"},
    {NamingScheme::kT3AgendaBg, "100%s%d", "F3T3Agenda100%s%d", "F3T3Agenda100%s%d", "F3BG"},
};

class Naming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(Naming, FileAndDatabaseNames) {
  const NamingCase& c = GetParam();
  EXPECT_EQ(FileBaseFor(c.scheme, c.name), c.fileBase);
  EXPECT_EQ(DatabaseNameFor(c.scheme, c.name).substr(0, 31), c.databaseName);
  EXPECT_STREQ(CreatorFor(c.scheme), c.creator);
}

INSTANTIATE_TEST_SUITE_P(Schemes, Naming, ::testing::ValuesIn(kNamingCases));

// The longest Name the database name holds whole; the Datebook database name holds none.
TEST(Naming, MaxNameLength) {
  EXPECT_EQ(MaxNameLength(NamingScheme::kT3AgendaBg), 21);
  EXPECT_EQ(MaxNameLength(NamingScheme::kDatebook), std::nullopt);
  EXPECT_EQ(NameLength("\xC3\xA9t\xC3\xA9"), 3);
  const std::string longName(40, 'x');
  EXPECT_TRUE(CheckName(NamingScheme::kDatebook, longName));
  EXPECT_EQ(CheckName(NamingScheme::kT3AgendaBg, longName).kind(), StatusKind::kInvalidArgument);
  EXPECT_TRUE(CheckName(NamingScheme::kT3AgendaBg, std::string(21, 'x')));
}

// The one Name rule: refused (with the words the reason must hold) or accepted, per
// scheme. The Datebook scheme's database name holds no Name: any character a file name
// holds is fine there.
struct NameRuleCase {
  const char* name;
  const char* t3AgendaBg;  // nullptr: accepted; else a part of the reason
  const char* datebook;
};
const NameRuleCase kNameRules[] = {
    {"Beach", nullptr, nullptr},
    {"Caf\xC3\xA9 5\xE2\x82\xAC \xC5\x93uvre", nullptr, nullptr},  // all in the code page
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE5\xA4\x8F",
     "\"\xE6\x97\xA5\", which the handheld cannot show", nullptr},  // CJK
    {"Sun \xF0\x9F\x8C\x9E", "\"\xF0\x9F\x8C\x9E\", which the handheld cannot show",
     nullptr},  // emoji
    {"two\nlines", "control characters", "control characters"},
    {"tab\there", "control characters", "control characters"},
    {"del\x7F", "control characters", "control characters"},
    {"c1\xC2\x85", "control characters", "control characters"},  // U+0085, next line
    {"", "empty", "empty"},
    {"   ", "only spaces", "only spaces"},
    {"\xC2\xA0\xE3\x80\x80", "only spaces", "only spaces"},  // no-break and ideographic
    {" a ", nullptr, nullptr},
    {".", "\".\" or \"..\"", "\".\" or \"..\""},
    {"..", "\".\" or \"..\"", "\".\" or \"..\""},
    {"...", nullptr, nullptr},
    {"a/b", "'/'", "'/'"},
    {"a\xFF", "not valid UTF-8", "not valid UTF-8"},
    {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
     "abcdefghijklmn",
     nullptr, nullptr},                                            // 21 characters
    {"abcdefghijklmnopqrstuv", "at most 21 characters", nullptr},  // 22
};

TEST(Naming, OneRuleForEveryFrontEnd) {
  for (const NameRuleCase& c : kNameRules) {
    SCOPED_TRACE(c.name);
    for (const auto& [scheme, part] : {std::pair{NamingScheme::kT3AgendaBg, c.t3AgendaBg},
                                       std::pair{NamingScheme::kDatebook, c.datebook}}) {
      const Status s = CheckName(scheme, c.name);
      if (part == nullptr) {
        EXPECT_TRUE(s) << s.reason();
      } else {
        EXPECT_EQ(s.kind(), StatusKind::kInvalidArgument);
        EXPECT_NE(s.reason().find(part), std::string::npos) << s.reason();
        EXPECT_EQ(s.reason().find('?'), std::string::npos) << s.reason();
      }
    }
  }
}

TEST(Naming, OutputFolder) {
  GenerateRequest r;
  r.picturePath = "/pictures/2024/beach.jpg";
  EXPECT_EQ(OutputFolderFor(r), "/pictures/2024/");
  r.picturePath = "beach.jpg";
  EXPECT_EQ(OutputFolderFor(r), "");
  r.outputFolder = "/out";
  EXPECT_EQ(OutputFolderFor(r), "/out");
}

struct EncodingCase {
  const char* utf8;
  const char* windows1252;
};
constexpr EncodingCase kEncodingCases[] = {
    {"Beach", "Beach"},
    {"Caf\xC3\xA9", "Caf\xE9"},    // é
    {"5\xE2\x82\xAC", "5\x80"},    // €
    {"\xC5\x93uvre", "\x9Cuvre"},  // œ
    {"\xE6\x97\xA5", "?"},         // a CJK character the code page lacks
    {"\xF0\x9F\x99\x82!", "?!"},   // outside the BMP
    {"a\xFF"
     "b",
     "a?b"},             // not UTF-8
    {"\xC3", "?"},       // cut short
    {"\xC0\x80", "??"},  // overlong
};

TEST(Naming, Utf8ToWindows1252) {
  for (const auto& c : kEncodingCases) {
    EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.windows1252) << c.utf8;
  }
  EXPECT_EQ(Windows1252ToUtf8("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(Generate, DatabaseNameInWindows1252WithoutASplitCharacter) {
  // 20 letters then 'é': in UTF-8 the file base's bytes 30 and 31 are that one character,
  // the 21st and last that fits.
  const std::string name = std::string(20, 'a') + "\xC3\xA9";
  JobRun run(name);
  const Image prepared = PalmPicture8(480, 480, [](int, int) { return 0; });
  const GenerateResult result = run.Go(prepared);
  ASSERT_TRUE(result.status) << result.status.reason();
  EXPECT_EQ(result.outputPath, run.pictures / ("F3T3Agenda" + name + ".pdb"));
  const Bytes db = ReadFile(result.outputPath);
  const std::string stored(db.begin(), db.begin() + 32);
  EXPECT_EQ(stored, "F3T3Agenda" + std::string(20, 'a') + "\xE9" + std::string(1, '\0'));
}

TEST(Generate, RefusesBadRequests) {
  const Image prepared = PalmPicture8(480, 480, [](int, int) { return 0; });
  // A Name longer than the database name holds is refused, never cut: 22 characters, one
  // of them two bytes in UTF-8.
  const std::string tooLong = std::string(21, 'a') + "\xC3\xA9";
  for (const std::string name : {"", "a/b", "..\\up", "/abs", tooLong.c_str()}) {
    JobRun run(name);
    const GenerateResult result = run.Go(prepared);
    EXPECT_EQ(result.status.kind(), StatusKind::kInvalidArgument) << name;
    EXPECT_FALSE(result.status.reason().empty());
    EXPECT_TRUE(run.pictures.Names().empty()) << name;
    EXPECT_TRUE(run.work.Names().empty()) << name;
    EXPECT_EQ(run.steps, 0);
  }
  EXPECT_EQ(CheckName(NamingScheme::kT3AgendaBg, tooLong).reason(),
            "the Name is too long: at most 21 characters fit the database name");
  JobRun run;
  const GenerateResult result = run.Go(Image());
  EXPECT_FALSE(result.status);
  EXPECT_TRUE(run.pictures.Names().empty());
}

TEST(Generate, CompleteRunWritesFourTilesAndEightSteps) {
  // Left half white (index 0), right half black (255); tile 2 gets a mark at its top left.
  const Image prepared = PalmPicture8(480, 480, [](int x, int y) {
    if (x == 0 && y == 240) return 100;
    return x < 240 ? 0 : 255;
  });
  JobRun run("Beach", NamingScheme::kDatebook);
  const GenerateResult result = run.Go(prepared);
  ASSERT_TRUE(result.status) << result.status.reason();
  EXPECT_FALSE(result.cancelled());
  EXPECT_EQ(run.steps, 8);
  EXPECT_EQ(result.outputPath, run.pictures / "DatebookAgendaBG-Beach.pdb");
  EXPECT_EQ(run.pictures.Names(), std::vector<std::string>{"DatebookAgendaBG-Beach.pdb"});
  EXPECT_EQ(run.work.Names(), (std::vector<std::string>{"tmp.bin", "tmp.bmp"}));

  const Bytes db = ReadFile(result.outputPath);
  PrcDatabaseInfo info;
  ASSERT_TRUE(ParsePrcDatabase(db, info));
  EXPECT_EQ(info.name, "DatebookAgendaBG-PDat");
  EXPECT_EQ(info.attributes, 1);
  EXPECT_EQ(info.type, "rsrc");
  EXPECT_EQ(info.creator, "PDat");
  ASSERT_EQ(info.resources.size(), 4u);
  EXPECT_EQ(info.resources[0].offset, 120u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(info.resources[static_cast<size_t>(i)].type, "Tbmp");
    EXPECT_EQ(info.resources[static_cast<size_t>(i)].id, 8000 + 10 * i);
  }
  // "tmp.bin" holds the last tile.
  const Bytes last = ReadFile(run.work / "tmp.bin");
  EXPECT_EQ(Bytes(db.begin() + info.resources[3].offset, db.end()), last);

  const PalmPicture tile1 = TileOf(db, 8010);
  ASSERT_EQ(tile1.width, 240);
  ASSERT_EQ(tile1.height, 240);
  EXPECT_EQ(std::count(tile1.index.begin(), tile1.index.end(), 255), 240 * 240);
  const PalmPicture tile2 = TileOf(db, 8020);
  EXPECT_EQ(tile2.index[0], 100);
  EXPECT_EQ(std::count(tile2.index.begin(), tile2.index.end(), 0), 240 * 240 - 1);
}

TEST(Generate, CancelBeforeTileZeroTouchesNothing) {
  const Image prepared = PalmPicture8(480, 480, [](int, int) { return 0; });
  JobRun run;
  // Files an earlier run left in the work folder stay as they were.
  std::ofstream(run.work / "tmp.bmp") << "earlier";
  run.cancel = true;
  const GenerateResult result = run.Go(prepared);
  EXPECT_EQ(result.status.kind(), StatusKind::kCancelled);
  EXPECT_TRUE(result.cancelled());
  EXPECT_TRUE(result.outputPath.empty());
  EXPECT_EQ(run.steps, 0);
  EXPECT_TRUE(run.pictures.Names().empty());
  EXPECT_EQ(run.work.Names(), std::vector<std::string>{"tmp.bmp"});
  EXPECT_EQ(fs::file_size(run.work / "tmp.bmp"), 7u);
}

TEST(Generate, CancelBetweenTilesStopsAtTheNextCheck) {
  const Image prepared = PalmPicture8(480, 480, [](int x, int) { return x % 7; });
  for (int k = 1; k <= 3; ++k) {
    JobRun run;
    run.onStep = [&run, k] {
      if (++run.steps == 2 * k) run.cancel = true;  // after tile k-1's compile
    };
    const GenerateResult result = run.Go(prepared);
    EXPECT_EQ(result.status.kind(), StatusKind::kCancelled) << k;
    EXPECT_TRUE(result.cancelled()) << k;
    EXPECT_EQ(run.steps, 2 * k);
    EXPECT_TRUE(run.pictures.Names().empty()) << k;
    EXPECT_TRUE(run.work.Names().empty()) << k;  // its work files went with it
  }
}

TEST(Generate, CancelDuringTileThreeStillWrites) {
  const Image prepared = PalmPicture8(480, 480, [](int, int) { return 3; });
  JobRun run;
  run.onStep = [&run] {
    if (++run.steps == 7) run.cancel = true;  // tile 3 has passed its check
  };
  const GenerateResult result = run.Go(prepared);
  ASSERT_TRUE(result.status) << result.status.reason();
  EXPECT_FALSE(result.cancelled());
  EXPECT_EQ(run.steps, 8);
  EXPECT_TRUE(fs::exists(result.outputPath));
}

TEST(Generate, OutputFolderOverridesThePicturesFolder) {
  const Image prepared = PalmPicture8(480, 480, [](int, int) { return 0; });
  JobRun run;
  TempFolder out;
  run.request.outputFolder = out / "";
  const GenerateResult result = run.Go(prepared);
  ASSERT_TRUE(result.status) << result.status.reason();
  EXPECT_EQ(out.Names(), std::vector<std::string>{"F3T3AgendaBeach.pdb"});
  EXPECT_TRUE(run.pictures.Names().empty());
  // Generating again replaces the file.
  ASSERT_TRUE(run.Go(prepared).status);
  EXPECT_EQ(out.Names(), std::vector<std::string>{"F3T3AgendaBeach.pdb"});
}

TEST(Generate, MissingOutputFolderIsReported) {
  const Image prepared = PalmPicture8(480, 480, [](int, int) { return 0; });
  JobRun run;
  run.request.outputFolder = run.pictures / "missing";
  const GenerateResult result = run.Go(prepared);
  EXPECT_FALSE(result.status);
  EXPECT_NE(result.status.reason().find("missing"), std::string::npos) << result.status.reason();
  EXPECT_TRUE(run.work.Names().empty());  // the failed job's work files are gone
}

// A work folder that cannot be written gives way to one in the system's temporary folder,
// which goes when the job ends; a failure there names the work files, not a tile.
TEST(Generate, UnwritableWorkFolderGivesWayToTheTemporaryFolder) {
  const Image prepared = PalmPicture8(480, 480, [](int x, int) { return x % 5; });
  // Every folder of the test is made before TMPDIR is pointed elsewhere.
  TempFolder temporary;
  JobRun run;
  run.request.workFolder = run.work / "missing";
  JobRun usual;
  JobRun nowhere;
  nowhere.request.workFolder = nowhere.work / "missing";
  struct RestoreTmpdir {
    const char* saved = std::getenv("TMPDIR");
    std::string value = saved ? saved : "";
    ~RestoreTmpdir() {
      if (saved) {
        ::setenv("TMPDIR", value.c_str(), 1);
      } else {
        ::unsetenv("TMPDIR");
      }
    }
  } restore;

  ::setenv("TMPDIR", temporary.path().c_str(), 1);
  const GenerateResult result = run.Go(prepared);
  ASSERT_TRUE(result.status) << result.status.reason();
  EXPECT_EQ(run.steps, 8);
  EXPECT_TRUE(run.work.Names().empty());
  EXPECT_TRUE(temporary.Names().empty());
  // The same database as through a writable work folder (the dates aside).
  const GenerateResult expected = usual.Go(prepared);
  ASSERT_TRUE(expected.status);
  Bytes a = ReadFile(result.outputPath);
  Bytes b = ReadFile(expected.outputPath);
  ASSERT_EQ(a.size(), b.size());
  std::fill(a.begin() + 36, a.begin() + 48, uint8_t{0});
  std::fill(b.begin() + 36, b.begin() + 48, uint8_t{0});
  EXPECT_EQ(a, b);

  // With the temporary folder unusable too, the job fails in words of its own.
  ::setenv("TMPDIR", (temporary / "missing").c_str(), 1);
  const GenerateResult failed = nowhere.Go(prepared);
  EXPECT_EQ(failed.status.kind(), StatusKind::kIo);
  EXPECT_EQ(failed.status.reason().rfind("cannot write the work files: ", 0), 0u)
      << failed.status.reason();
  EXPECT_EQ(failed.status.reason().find("tile"), std::string::npos);
  EXPECT_TRUE(nowhere.pictures.Names().empty());
}

// A source 480 wide and 200 high is not fitted: tiles 2 and 3 lie below the picture, and
// the previous tile is stored again under their ids.
TEST(Generate, TilesOutsideAShortPictureRepeatThePreviousTile) {
  const Image prepared = PalmPicture8(480, 200, [](int x, int) { return x < 240 ? 1 : 2; });
  JobRun run;
  const GenerateResult result = run.Go(prepared);
  ASSERT_TRUE(result.status) << result.status.reason();
  const Bytes db = ReadFile(result.outputPath);
  const PalmPicture tile0 = TileOf(db, 8000);
  const PalmPicture tile1 = TileOf(db, 8010);
  EXPECT_EQ(tile0.height, 200);
  EXPECT_EQ(tile0.index[0], 1);
  EXPECT_EQ(tile1.index[0], 2);
  for (int id : {8020, 8030}) {
    const PalmPicture t = TileOf(db, id);
    EXPECT_EQ(t.width, 240);
    EXPECT_EQ(t.height, 200);
    EXPECT_EQ(t.index, tile1.index) << id;
  }
}

// Two windows share the program's folder for their work files: while one job holds it,
// another waits (and hears a cancel), and jobs run side by side each write their own tiles.
TEST(WorkFolderLock, AJobWaitsForTheFolderAndHearsACancel) {
  TempFolder work;
  const std::atomic<bool> going{false};
  const std::atomic<bool> cancelled{true};
  {
    WorkFolderLock first;
    ASSERT_TRUE(first.Acquire(work / "", going));
    WorkFolderLock second;
    EXPECT_EQ(second.Acquire(work / "", cancelled).kind(), StatusKind::kCancelled);
  }
  // Nobody holds it now: taken at once, before any cancel is looked at.
  WorkFolderLock again;
  EXPECT_TRUE(again.Acquire(work / "", cancelled));
  // A folder that cannot be opened is for the writing to report.
  WorkFolderLock missing;
  EXPECT_TRUE(missing.Acquire(work / "missing", going));
}

TEST(Generate, JobsSharingAWorkFolderEachWriteTheirOwnPicture) {
  constexpr int kJobs = 4;
  TempFolder work;
  for (int round = 0; round < 5; ++round) {
    std::vector<std::unique_ptr<JobRun>> runs;
    std::vector<Image> pictures;
    for (int j = 0; j < kJobs; ++j) {
      runs.push_back(std::make_unique<JobRun>("Job" + std::to_string(j)));
      runs.back()->request.workFolder = work / "";
      pictures.push_back(
          PalmPicture8(480, 480, [j](int x, int y) { return (x + y + 40 * j) % 256; }));
    }
    std::vector<GenerateResult> results(kJobs);
    {
      std::vector<std::jthread> jobs;
      for (int j = 0; j < kJobs; ++j) {
        jobs.emplace_back([&, j] {
          results[static_cast<size_t>(j)] =
              runs[static_cast<size_t>(j)]->Go(pictures[static_cast<size_t>(j)]);
        });
      }
    }
    for (int j = 0; j < kJobs; ++j) {
      const GenerateResult& result = results[static_cast<size_t>(j)];
      ASSERT_TRUE(result.status) << result.status.reason();
      const Bytes db = ReadFile(result.outputPath);
      for (int tile = 0; tile < 4; ++tile) {
        const PalmPicture part = TileOf(db, 8000 + 10 * tile);
        ASSERT_EQ(part.index.size(), 240u * 240u);
        // Tile 0's top left, tile 1 starts 240 columns on, tiles 2 and 3 240 rows down.
        const int x0 = 240 * (tile % 2);
        const int y0 = 240 * (tile / 2);
        EXPECT_EQ(part.index[0], (x0 + y0 + 40 * j) % 256)
            << "round " << round << " job " << j << " tile " << tile;
        EXPECT_EQ(part.index[240 * 240 - 1], (x0 + y0 + 478 + 40 * j) % 256);
      }
    }
  }
}

TEST(Generate, DefaultWorkFolderIsWritable) {
  const std::string folder = DefaultWorkFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(::access(folder.c_str(), W_OK), 0) << folder;
}

}  // namespace
}  // namespace pictavo
