// The command line's float text: the text std::to_chars gives where the C++ library has it
// (every gamma a slider gives, so lines copied before stay the same, and floats of every
// size), read back as the same float, and the same under a locale whose decimal point is ",".
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "imaging/prepare/prepare.h"
#include "prc/command_line.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace pictavo {
namespace {

std::string ToChars(float value) {
  char text[32];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

TEST(ShortestFloat, EverySliderGammaAsToCharsWritesIt) {
  for (int p = kSliderMin; p <= kSliderMax; ++p) {
    const float gamma = GammaFromPosition(p);
    EXPECT_EQ(ShortestFloatText(gamma), ToChars(gamma)) << "position " << p;
  }
  for (const float value : {0.0f, -0.0f, 1.0f, 2.5f, -3.25f, 1e-7f, 3e9f, 123456.0f, 9050.0f,
                            123456789.0f, 0.0001f, 0.00012f, 1e-45f, 3.4028235e38f}) {
    EXPECT_EQ(ShortestFloatText(value), ToChars(value));
  }
}

// Floats of many sizes, read back with strtof as pictavo-cli reads --gamma.
TEST(ShortestFloat, AnyFloatAsToCharsWritesIt) {
  std::mt19937 random(7);
  std::uniform_int_distribution<uint32_t> bits(0, 0x7f7fffffu);  // every finite positive float
  for (int i = 0; i < 50000; ++i) {
    const float value = std::bit_cast<float>(bits(random));
    const std::string text = ShortestFloatText(value);
    ASSERT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    ASSERT_EQ(text, ToChars(value));
  }
}

// The window runs under the user's locale (Qt sets it from the environment), where printf
// and strtof take "," for the decimal point. The test builds a German locale of its own.
TEST(ShortestFloat, ADecimalCommaLocaleChangesNothing) {
  fixtures::TempDir locales;
  const auto made = fixtures::RunShell("localedef -i de_DE -f UTF-8 " +
                                       ShellQuote(locales / "de_DE.UTF-8") + " 2>&1");
  if (made.status != 0) GTEST_SKIP() << "localedef could not build de_DE.UTF-8: " << made.out;
  ASSERT_EQ(setenv("LOCPATH", locales.path().c_str(), 1), 0);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  char comma[8];
  std::snprintf(comma, sizeof comma, "%.1f", 1.5);
  EXPECT_STREQ(comma, "1,5");  // the locale is in force
  std::vector<std::string> texts;
  for (int p = kSliderMin; p <= kSliderMax; ++p)
    texts.push_back(ShortestFloatText(GammaFromPosition(p)));
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  for (int p = kSliderMin; p <= kSliderMax; ++p) {
    EXPECT_EQ(texts[static_cast<size_t>(p - kSliderMin)], ToChars(GammaFromPosition(p)))
        << "position " << p;
  }
}

}  // namespace
}  // namespace pictavo
