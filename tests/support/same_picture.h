// One comparison of two pictures for every test that needs one: EXPECT_TRUE(SamePicture(a, b))
// says what differs first (size, depth, palette, transparency, resolution or the first pixel
// byte) instead of only "false".
#pragma once

#include <gtest/gtest.h>

#include "imaging/image.h"

namespace pictavo::fixtures {

// Everything a picture holds: its size and depth, every pixel byte, the palette, the
// transparency and, unless `withResolution` is false, the resolution.
testing::AssertionResult SamePicture(const Image& expected, const Image& actual,
                                     bool withResolution = true);

// Plain colour, 24 bits.
Image Plain(int width, int height, Rgb colour);

}  // namespace pictavo::fixtures
