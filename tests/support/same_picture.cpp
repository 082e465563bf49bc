/*
 * Compares two pictures in steps and returns at the first difference, worded for gtest's message.
 * Size and depth come first, so the later steps compare pictures of one shape. A second helper
 * fills a 24-bit picture with one colour.
 */
#include "same_picture.h"

#include <algorithm>
#include <string>

namespace pictavo::fixtures {
namespace {

// 13 by 7 pixels at 24 bits give "13x7x24", used both to compare and to report.
std::string Shape(const Image& image) {
  return std::to_string(image.width()) + "x" + std::to_string(image.height()) + "x" +
         std::to_string(image.bitsPerPixel());
}

}  // namespace

testing::AssertionResult SamePicture(const Image& expected, const Image& actual,
                                     bool withResolution) {
  if (Shape(expected) != Shape(actual)) {
    return testing::AssertionFailure()
           << Shape(actual) << " where " << Shape(expected) << " was expected";
  }
  if (!std::ranges::equal(expected.palette(), actual.palette())) {
    return testing::AssertionFailure() << "the palettes differ";
  }
  if (expected.transparentIndex != actual.transparentIndex ||
      expected.paletteOpacity != actual.paletteOpacity) {
    return testing::AssertionFailure() << "the transparency differs";
  }
  if (withResolution && (expected.dpiX != actual.dpiX || expected.dpiY != actual.dpiY)) {
    return testing::AssertionFailure() << "the resolution differs";
  }
  const auto a = expected.Pixels();
  const auto b = actual.Pixels();
  // With both ends given, a shorter range stops the search instead of being overrun.
  const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (diff.first != a.end() || diff.second != b.end()) {
    // A byte offset, padding included: with a stride of 12, byte 30 lies in row 2, counted from 0.
    const auto at = diff.first - a.begin();
    return testing::AssertionFailure()
           << "first difference at byte " << at << " (row "
           << at / static_cast<long>(expected.stride()) << " from the bottom)";
  }
  return testing::AssertionSuccess();
}

Image Plain(int width, int height, Rgb colour) {
  Image image;
  EXPECT_TRUE(image.Create(width, height, 24));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.SetPixelColour(x, y, colour);
  }
  return image;
}

}  // namespace pictavo::fixtures
