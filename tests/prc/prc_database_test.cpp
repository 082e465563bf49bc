// The resource database's bytes, and the file writer's refusals and all-or-nothing writes.
#include "prc/prc_database.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pictavo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Reads four bytes at an offset, high byte first: 00 00 00 78 gives 120. Each of the top three is
// widened to 32 bits before its shift, since a byte promoted to int could overflow on a shift by
// 24. There is no bounds check, so at + 3 must lie inside b.
uint32_t Be32At(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

// The caller picks the fill byte, so a test can tell from one byte of the output whose data it is
// looking at.
std::unique_ptr<PrcResource> MakeResource(int id, size_t size, uint8_t fill = 0xAB) {
  auto r = std::make_unique<PrcResource>();
  r->SetType("Tbmp");
  r->SetId(id);
  r->SetData(Bytes(size, fill));
  return r;
}

// A fixed creation time keeps the output repeatable. Attribute value 1 sets bit 0, without which
// WriteToFile refuses the database.
PrcDatabase MakeDatabase() {
  PrcDatabase db(1'000'000'000);
  db.SetName("DatebookAgendaBG-PDat");
  db.SetAttributes(1);
  db.SetType("rsrc");
  db.SetCreator("PDat");
  return db;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure the
// caller still gets whatever was written, so tests assert the size before indexing where it could
// be short.
Bytes WriteOrFail(PrcDatabase& db) {
  Bytes out;
  Status s = db.Write(out);
  EXPECT_TRUE(s) << s.reason();
  return out;
}

using TempFolder = fixtures::TempDir;

TEST(PrcDatabase, EmptyDatabaseIsEightyBytes) {
  PrcDatabase db = MakeDatabase();
  const Bytes out = WriteOrFail(db);
  // 78 header bytes, ending in the two-byte resource count at 76, then two zero bytes. With no
  // entries the data offset is 78 + 0 * 10 + 2.
  ASSERT_EQ(out.size(), 80u);
  EXPECT_EQ(out[76], 0);
  EXPECT_EQ(out[77], 0);
  EXPECT_EQ(out[78], 0);
  EXPECT_EQ(out[79], 0);
}

TEST(PrcDatabase, FourTilesLayout) {
  PrcDatabase db = MakeDatabase();
  // The odd size 3 shows that data is packed without alignment: the offsets come out as 120,
  // 58772, 67242 and 67245.
  const size_t sizes[] = {58652, 8470, 3, 58652};
  for (int i = 0; i < 4; ++i) {
    // Fill values 1 to 4 mark which resource each data block belongs to.
    auto r = MakeResource(8000 + 10 * i, sizes[i], static_cast<uint8_t>(i + 1));
    ASSERT_TRUE(db.AddResource(r));
    EXPECT_EQ(r, nullptr);  // the database owns it now
  }
  const Bytes out = WriteOrFail(db);
  // 120 is the 78-byte header, four entries of 10 bytes and the two zero bytes.
  EXPECT_EQ(out.size(), 120u + 58652 + 8470 + 3 + 58652);
  // The first pair is the attributes set by MakeDatabase; the second is a version of 1 that the
  // test does not set itself.
  EXPECT_EQ(Bytes(out.begin() + 32, out.begin() + 36), (Bytes{0x00, 0x01, 0x00, 0x01}));
  EXPECT_EQ(Bytes(out.begin() + 76, out.begin() + 78), (Bytes{0x00, 0x04}));
  EXPECT_EQ(std::string(out.begin() + 60, out.begin() + 68), "rsrcPDat");
  // The ids 8000, 8010, 8020 and 8030, high byte first: 8000 is 0x1F40.
  const uint8_t ids[4][2] = {{0x1F, 0x40}, {0x1F, 0x4A}, {0x1F, 0x54}, {0x1F, 0x5E}};
  uint32_t expectedOffset = 120;
  for (size_t k = 0; k < 4; ++k) {
    const size_t entry = 78 + 10 * k;
    const auto at = out.begin() + static_cast<std::ptrdiff_t>(entry);
    EXPECT_EQ(std::string(at, at + 4), "Tbmp");
    EXPECT_EQ(out[entry + 4], ids[k][0]);
    EXPECT_EQ(out[entry + 5], ids[k][1]);
    EXPECT_EQ(Be32At(out, entry + 6), expectedOffset) << "entry " << k;
    EXPECT_EQ(out[expectedOffset], k + 1) << "data of resource " << k;
    expectedOffset += static_cast<uint32_t>(sizes[k]);
  }
  // The entry table ends at 78 + 40 = 118, so these are the two filler bytes before the first data
  // block.
  EXPECT_EQ(out[118], 0);
  EXPECT_EQ(out[119], 0);
}

TEST(PrcDatabase, EmptyResourcesShareTheNextOffsetAndOrderIsAddOrder) {
  PrcDatabase db = MakeDatabase();
  // The ids are deliberately unsorted, so a writer that sorted its entries would fail here.
  for (auto [id, size] : {std::pair{8030, 5}, {8000, 0}, {8010, 7}, {8020, 0}}) {
    auto r = MakeResource(id, static_cast<size_t>(size));
    ASSERT_TRUE(db.AddResource(r));
  }
  const Bytes out = WriteOrFail(db);
  ASSERT_EQ(out.size(), 120u + 12);
  // Running sums of the sizes 5, 0, 7 and 0 from 120. The last resource is empty, so its offset
  // equals the file size, 132.
  const uint32_t offsets[] = {120, 125, 125, 132};
  const int idsInOrder[] = {8030, 8000, 8010, 8020};
  for (size_t k = 0; k < 4; ++k) {
    // Within an entry the id sits at byte 4 and the offset at byte 6, hence 78 + 4 and 78 + 6.
    EXPECT_EQ((out[82 + 10 * k] << 8) | out[83 + 10 * k], idsInOrder[k]);
    EXPECT_EQ(Be32At(out, 84 + 10 * k), offsets[k]) << "entry " << k;
  }
}

struct NameCase {
  const char* name;
  size_t storedLength;
};
// One name below the limit, one of exactly 31 bytes, and one of 40 that loses its last nine.
constexpr NameCase kNameCases[] = {
    {"DatebookAgendaBG-PDat", 21},
    {"F3T3AgendaABCDEFGHIJKLMNOPQRSTU", 31},
    {"F3T3AgendaABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 31},
};

TEST(PrcDatabase, NamesAreCutTo31BytesAndZeroFilled) {
  for (const auto& c : kNameCases) {
    PrcDatabase db = MakeDatabase();
    // Longer than the names that follow, so any bytes left over from it would show up in the zero
    // check.
    db.SetName("x-previous-name-to-overwrite-xxxxxxxxxxxxxxxx");
    db.SetName(c.name);
    const Bytes out = WriteOrFail(db);
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(c.storedLength)),
              std::string(c.name).substr(0, c.storedLength));
    // Runs to byte 31 even for the longest names, so the 32-byte field keeps at least one
    // terminating zero.
    for (size_t i = c.storedLength; i < 32; ++i) EXPECT_EQ(out[i], 0) << c.name << " byte " << i;
  }
}

TEST(PrcDatabase, DatesAreOneMomentSince1904) {
  PrcDatabase db = MakeDatabase();
  const Bytes out = WriteOrFail(db);
  // 2082844800 is the number of seconds from 1904 to 1970. The sum, 3082844800, still fits an
  // unsigned 32-bit field.
  const uint32_t expected = 1'000'000'000u + 2082844800u;
  EXPECT_EQ(Be32At(out, 36), expected);
  EXPECT_EQ(Be32At(out, 40), expected);
  EXPECT_EQ(Be32At(out, 44), expected);
  // 2040-02-06 and later wrap in 32 bits.
  PrcDatabase late(int64_t{4294967296} - 2082844800 + 5);
  late.SetAttributes(1);
  Bytes lateOut;
  ASSERT_TRUE(late.Write(lateOut));
  // The Unix time 2212122501 plus 2082844800 is 2^32 + 5, of which the low 32 bits are 5.
  EXPECT_EQ(Be32At(lateOut, 36), 5u);
  // Built from the clock: the three dates agree.
  PrcDatabase now;
  now.SetAttributes(1);
  Bytes nowOut;
  ASSERT_TRUE(now.Write(nowOut));
  // The clock's value is unknown here, so the dates are compared with each other. Separate clock
  // readings could straddle a second and differ.
  EXPECT_EQ(Be32At(nowOut, 36), Be32At(nowOut, 40));
  EXPECT_EQ(Be32At(nowOut, 36), Be32At(nowOut, 44));
}

TEST(PrcDatabase, WriteToFileRefusesWithoutResourceBitAndTouchesNothing) {
  TempFolder folder;
  PrcDatabase db = MakeDatabase();
  // 0x0058 has several bits set but not bit 0, the one the writer insists on.
  db.SetAttributes(0x0058);
  EXPECT_FALSE(db.WriteToFile(folder / "a.pdb"));
  EXPECT_EQ(folder.EntryCount(), 0u);
}

TEST(PrcDatabase, WriteToFileFailuresLeaveNoFileAndKeepTheTarget) {
  TempFolder folder;
  PrcDatabase db = MakeDatabase();
  auto r = MakeResource(8000, 100);
  ASSERT_TRUE(db.AddResource(r));

  EXPECT_FALSE(db.WriteToFile(folder / "missing/a.pdb"));
  EXPECT_EQ(folder.EntryCount(), 0u);

  // The target is a folder: everything is written, the final rename fails, and the
  // temporary file must not stay behind.
  fs::create_directory(folder / "taken.pdb");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // write is tried.
  std::ofstream(folder / "taken.pdb/inside") << "keep";
  Status s = db.WriteToFile(folder / "taken.pdb");
  EXPECT_FALSE(s);
  EXPECT_NE(s.reason().find("taken.pdb"), std::string::npos) << s.reason();
  // EntryCount looks at direct children: taken.pdb counts once, and a leftover temporary file
  // would make it two.
  EXPECT_EQ(folder.EntryCount(), 1u);
  EXPECT_TRUE(fs::exists(folder / "taken.pdb/inside"));
}

TEST(PrcDatabase, WriteToFileReplacesAnExistingFileWhole) {
  TempFolder folder;
  const std::string path = folder / "a.pdb";
  // Much longer than the 80 bytes that replace it, so an old tail left in place would show in the
  // size.
  std::ofstream(path) << std::string(5000, 'z');
  PrcDatabase db = MakeDatabase();
  ASSERT_TRUE(db.WriteToFile(path));
  EXPECT_EQ(fs::file_size(path), 80u);
  EXPECT_EQ(folder.EntryCount(), 1u);
}

TEST(PrcResource, LoadData) {
  TempFolder folder;
  PrcResource r;
  r.SetData(Bytes{1, 2, 3});
  EXPECT_FALSE(r.LoadData(folder / "missing.bin"));
  EXPECT_EQ(r.GetData(), (Bytes{1, 2, 3}));  // unchanged on failure
  EXPECT_FALSE(r.LoadData(folder / ""));     // a folder cannot be read as a file
  EXPECT_EQ(r.GetSize(), 3u);

  std::ofstream(folder / "empty.bin").close();
  ASSERT_TRUE(r.LoadData(folder / "empty.bin"));
  EXPECT_EQ(r.GetSize(), 0u);

  // 70000 is above 65535, so a size squeezed into 16 bits would be caught, as would a read that
  // stops early.
  std::ofstream(folder / "some.bin", std::ios::binary) << std::string(70000, '\x07');
  ASSERT_TRUE(r.LoadData(folder / "some.bin"));
  EXPECT_EQ(r.GetSize(), 70000u);
  EXPECT_EQ(r.GetData()[69999], 7);
}

TEST(PrcResource, DefaultsAndEntryBytes) {
  PrcResource r;
  Bytes entry;
  r.WriteEntry(entry);
  EXPECT_EQ(entry, (Bytes{'X', 'X', 'X', 'X', 0, 0, 0, 0, 0, 0}));
  r.SetId(0x12345);  // low 16 bits
  r.SetOffset(0x01020304);
  entry.clear();
  r.WriteEntry(entry);
  EXPECT_EQ(entry, (Bytes{'X', 'X', 'X', 'X', 0x23, 0x45, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace pictavo
