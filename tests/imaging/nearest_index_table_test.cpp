#include "imaging/ops/nearest_index_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace pictavo {
namespace {

// Channel values at and beside every cell edge (multiples of 16) and some in between.
std::vector<int> ProbeValues() {
  std::vector<int> values;
  for (int v = 0; v < 256; v += 16) {
    for (int d : {-1, 0, 1, 7}) {
      if (v + d >= 0 && v + d < 256) values.push_back(v + d);
    }
  }
  values.push_back(255);
  return values;
}

struct PaletteCase {
  const char* name;
  int bitsPerPixel;
  std::function<Rgb(int index, std::mt19937& random)> entry;
};

const PaletteCase kPalettes[] = {
    {"random-256", 8,
     [](int, std::mt19937& r) {
       return Rgb{static_cast<uint8_t>(r()), static_cast<uint8_t>(r()), static_cast<uint8_t>(r())};
     }},
    // Few distinct channel values: many colours sit at equal distances from several
    // entries, and entries repeat, so the lowest index must win.
    {"coarse-ties-256", 8,
     [](int, std::mt19937& r) {
       return Rgb{static_cast<uint8_t>(r() % 5 * 32), static_cast<uint8_t>(r() % 5 * 32),
                  static_cast<uint8_t>(r() % 5 * 32)};
     }},
    // A dark photo's palette: crowded in one corner, far from most of colour space.
    {"clustered-256", 8,
     [](int, std::mt19937& r) {
       return Rgb{static_cast<uint8_t>(r() % 40), static_cast<uint8_t>(r() % 60),
                  static_cast<uint8_t>(r() % 30)};
     }},
    // A GIF of few colours leaves the rest of its table black.
    {"few-colours-then-black", 8,
     [](int i, std::mt19937& r) {
       return i < 5 ? Rgb{static_cast<uint8_t>(r()), static_cast<uint8_t>(r()),
                          static_cast<uint8_t>(r())}
                    : Rgb{};
     }},
    {"grey-16", 4,
     [](int i, std::mt19937&) {
       const auto v = static_cast<uint8_t>(i * 17);
       return Rgb{v, v, v};
     }},
    {"two-colours", 1,
     [](int i, std::mt19937&) {
       return i == 0 ? Rgb{255, 255, 255} : Rgb{};
     }},
};

class NearestIndexTableTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(NearestIndexTableTest, AnswersAsTheFullSearch) {
  const PaletteCase& c = GetParam();
  Image image;
  ASSERT_TRUE(image.Create(1, 1, c.bitsPerPixel));
  std::mt19937 random(29);
  for (int i = 0; i < static_cast<int>(image.palette().size()); ++i)
    image.SetPaletteEntry(i, c.entry(i, random));

  NearestIndexTable table(image.palette());
  const std::vector<int> values = ProbeValues();
  for (int r : values) {
    for (int g : values) {
      for (int b : values) {
        const Rgb colour{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        ASSERT_EQ(table.Get(colour), image.NearestIndex(colour))
            << "colour " << r << "," << g << "," << b;
      }
    }
  }
  // Cells built earlier and colours asked for again give the same answers.
  for (int k = 0; k < 20000; ++k) {
    const Rgb colour{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                     static_cast<uint8_t>(random())};
    ASSERT_EQ(table.Get(colour), image.NearestIndex(colour));
    ASSERT_EQ(table.Get(colour), image.NearestIndex(colour));
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, NearestIndexTableTest, ::testing::ValuesIn(kPalettes),
                         [](const auto& row) {
                           std::string name = row.param.name;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

}  // namespace
}  // namespace pictavo
