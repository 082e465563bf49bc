/*
 * Checks the nearest-colour search against the fixed grey and colour palettes, and the palettes
 * themselves. Each listed case names a palette by an enum value, which TableOf turns into the span
 * handed to the search; the result is an index into that span. Two rules matter throughout: the
 * closest entry wins, and of equally close entries the highest index wins. The last tests tie the
 * 256-entry table to the system palette entry by entry, so an index found in one is valid in the
 * other.
 */
#include <gtest/gtest.h>

#include <span>

#include "bitmap/candidate_colors.h"
#include "imaging/prepare/palm_palette.h"

namespace pictavo {
namespace {

enum class Table { kGrey2, kGrey4, kGrey16, kColor16, kColor256 };

std::span<const CandidateColor> TableOf(Table t) {
  switch (t) {
    case Table::kGrey2:
      return Grey2Palette();
    case Table::kGrey4:
      return Grey4Palette();
    case Table::kGrey16:
      return Grey16Palette();
    case Table::kColor16:
      return Color16Palette();
    case Table::kColor256:
      return Color256Palette();
  }
  // Reached only by a value outside the enum. With no default label, compilers can warn when a new
  // table lacks a case.
  return {};
}

struct NearestCase {
  const char* name;
  Table table;
  // Signed and wider than a byte, because requests below 0 and above 255 are tested too.
  int red, green, blue;
  int expected;
};

// Grey 160 shows the tie: it is 32 from level 128 at index 2 and 32 from level 192 at index 1, so
// 2 wins. The values of two thousand million show the range: one square is 4e18, and three of them
// exceed a signed 64-bit integer.
constexpr NearestCase kNearestCases[] = {
    // Black is at 230..255 of the system palette: the highest index wins the tie.
    {"BlackIsLastOfSystemPalette", Table::kColor256, 0, 0, 0, 255},
    {"WhiteIsFirstOfSystemPalette", Table::kColor256, 255, 255, 255, 0},
    {"ExactMatchAtOneIndex", Table::kColor256, 0x80, 0x00, 0x80, 227},
    {"GreyExactMatch", Table::kGrey4, 128, 128, 128, 2},
    {"TieBetweenGreysTakesHigher", Table::kGrey4, 160, 160, 160, 2},
    {"Grey2DarkGreyIsBlack", Table::kGrey2, 127, 127, 127, 1},
    {"Grey2LightIsWhite", Table::kGrey2, 128, 128, 128, 0},
    {"Grey16Step", Table::kGrey16, 17, 17, 17, 14},
    {"Color16Magenta", Table::kColor16, 255, 0, 255, 8},
    {"Color16DarkRed", Table::kColor16, 120, 10, 0, 2},
    // Colours outside 0..255 (a caller's transparency request) must not overflow.
    {"FarOutsideRangeStaysSane", Table::kGrey4, 2000000000, 2000000000, 2000000000, 0},
    {"FarBelowRangeIsBlack", Table::kGrey4, -2000000000, -2000000000, -2000000000, 3},
};

class NearestColour : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestColour, Matches) {
  const NearestCase& c = GetParam();
  EXPECT_EQ(FindNearestColor(c.red, c.green, c.blue, TableOf(c.table)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NearestColour, ::testing::ValuesIn(kNearestCases),
                         [](const ::testing::TestParamInfo<NearestCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(CandidateTables, ShapesAndSystemPalette) {
  EXPECT_EQ(Grey2Palette().size(), 2u);
  EXPECT_EQ(Grey4Palette().size(), 4u);
  ASSERT_EQ(Grey16Palette().size(), 16u);
  EXPECT_EQ(Grey16Palette()[1].red, 238);
  EXPECT_EQ(Grey16Palette()[15].blue, 0);
  EXPECT_EQ(Color16Palette().size(), 16u);
  ASSERT_EQ(Color256Palette().size(), 256u);
  for (size_t i = 0; i < 256; ++i) {
    const Rgb& p = PalmSystemPalette()[i];
    EXPECT_EQ(Color256Palette()[i].red, p.red);
    EXPECT_EQ(Color256Palette()[i].green, p.green);
    EXPECT_EQ(Color256Palette()[i].blue, p.blue);
  }
}

// Every system-palette colour that appears once maps back to its own index.
TEST(CandidateTables, EverySystemColourMapsToItsHighestIndex) {
  const auto table = Color256Palette();
  for (int i = 0; i < 256; ++i) {
    const CandidateColor& c = table[static_cast<size_t>(i)];
    const int found = FindNearestColor(c.red, c.green, c.blue, table);
    // An entry with no later twin must map to itself. Otherwise the downward scan stops at its
    // last twin, so black at 230 must give 255.
    int highest = i;
    for (int j = 255; j > i; --j) {
      const CandidateColor& d = table[static_cast<size_t>(j)];
      if (d.red == c.red && d.green == c.green && d.blue == c.blue) {
        highest = j;
        break;
      }
    }
    EXPECT_EQ(found, highest) << "entry " << i;
  }
}

}  // namespace
}  // namespace pictavo
