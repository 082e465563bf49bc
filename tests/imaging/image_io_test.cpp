// Loading by content, copying, and the BMP and PNG savers.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/decode/decoders.h"
#include "imaging/decode/image_load.h"
#include "imaging/encode/image_save.h"
#include "support/fixtures.h"
#include "support/same_picture.h"

// The fixtures name only the fields that matter to each case; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace pictavo {
namespace {

using fixtures::TempDir;
namespace fs = std::filesystem;

// The palette holds four colours, though the samples are just the column numbers 0 to 2. Entry 3
// is used by no pixel, so a test that reads it checks the palette itself.
std::vector<uint8_t> SmallPalettePng() {
  return fixtures::MakePng(fixtures::PngSpec{
      .width = 3,
      .height = 2,
      .colourType = 3,
      .bitDepth = 4,
      .palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}},
      .samples = [](int x, int) { return std::array<uint16_t, 4>{static_cast<uint16_t>(x)}; }});
}

// 8 x 8 gives exactly 64 pixels, the number the pixel limit test is built around. The samples
// reach 7 x 30 = 210, so they fit in 8 bits.
std::vector<uint8_t> SmallJpeg() {
  return fixtures::MakeJpeg(
      fixtures::JpegSpec{.width = 8, .height = 8, .components = 3, .samples = [](int x, int y) {
                           return std::array<uint16_t, 4>{static_cast<uint16_t>(x * 30),
                                                          static_cast<uint16_t>(y * 30), 90, 0};
                         }});
}

// All 16 entries share one dark grey, so a white entry 4 after loading can come only from the
// handling of the transparent colour.
std::vector<uint8_t> TransparentGif() {
  return fixtures::MakeGif(fixtures::GifSpec{.globalPalette = std::vector<Rgb>(16, Rgb{9, 9, 9}),
                                             .transparent = 4,
                                             .index = [](int x, int) { return x; }});
}

// A picture whose every byte differs, of the given depth.
Image Patterned(int width, int height, int bits) {
  Image img;
  // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so
  // can't be used in a function that returns an Image.
  EXPECT_TRUE(img.Create(width, height, bits).ok());
  // The casts wrap at 256, so entry 100 gets blue 300 - 256 = 44. Red equals the entry number,
  // which keeps the colours distinct at every palette size.
  for (size_t i = 0; i < img.palette().size(); ++i)
    img.SetPaletteEntry(
        static_cast<int>(i),
        Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // At 24 bits the colour is written straight into the pixel. At the lower depths the modulo
      // keeps the index inside the palette: with 4 bits, x = 5 and y = 6 give 17 % 16 = 1. The
      // factor 2 on y makes neighbouring rows differ, so swapped or shifted rows show.
      if (bits == 24)
        img.SetPixelColour(
            x, y,
            Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y)});
      else
        img.SetPixelIndex(x, y, (x + 2 * y) % (1 << bits));
    }
  return img;
}

// ---- loading ----

TEST(ImageLoad, FindsTheFormatByContentNotByName) {
  TempDir dir;
  // The name says JPEG while the bytes are PNG, so a loader that went by the extension would fail
  // here.
  const std::string path = dir.File("photo.jpg");
  fixtures::WriteFile(path, SmallPalettePng());
  Image img;
  const Status s = ImageLoad(img, path);
  ASSERT_TRUE(s.ok()) << s.reason();
  EXPECT_EQ(img.bitsPerPixel(), 4);
  // The fixture's entry is red 10, green 11, blue 12. PaletteEntry lists blue first, hence the
  // reversed numbers.
  EXPECT_EQ(img.palette()[3], (PaletteEntry{12, 11, 10, 0}));
}

TEST(ImageLoad, LoadsEachFormat) {
  Image bmpSource = Patterned(5, 3, 8);
  // The BMP row comes from our own encoder, while the other three come from the fixture writers.
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(EncodeBmp(bmpSource, bmp).ok());
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int depth;
  } rows[] = {{"bmp", bmp, 8},
              {"jpeg", SmallJpeg(), 24},
              {"gif", TransparentGif(), 4},
              {"png", SmallPalettePng(), 4}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Image img;
    const Status s = ImageLoadFromMemory(img, r.bytes);
    ASSERT_TRUE(s.ok()) << s.reason();
    EXPECT_EQ(img.bitsPerPixel(), r.depth);

    // A failure of the format's own decoder wins over the others' "not this format".
    const std::span<const uint8_t> all(r.bytes);
    Image none;
    // Twelve bytes hold the whole signature of each of the four formats but not a whole picture,
    // so the format is recognised and then found cut short. The answer must be kMalformed, not
    // kNotThisFormat.
    const Status cut = ImageLoadFromMemory(none, all.first(12));
    EXPECT_EQ(cut.kind(), StatusKind::kMalformed) << cut.reason();
    // The last argument is the pixel limit. With a limit of 1 the refusal must come back as
    // kTooLarge, in the same words for every format.
    const Status large = ImageLoadFromMemory(none, all, 1);
    EXPECT_EQ(large.kind(), StatusKind::kTooLarge) << large.reason();
    EXPECT_EQ(large.reason(), "picture too large");
  }
}

TEST(ImageLoad, FailureKeepsThePreviousPicture) {
  TempDir dir;
  const std::string garbage = dir.File("notes.png");
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
  fixtures::WriteFile(garbage, text);
  const std::string truncatedPng = dir.File("cut.png");
  const auto png = SmallPalettePng();
  // Cut before its image data: nothing of the picture can be read.
  fixtures::WriteFile(truncatedPng, std::span(png).first(40));

  // Each row pairs a path with the start of the expected reason and its kind. The reason begins
  // with the path, so the user can tell which file failed.
  const struct {
    std::string path;
    std::string reason;
    StatusKind kind;
  } rows[] = {
      {garbage, garbage + ": not a picture in a supported format (BMP, JPEG, GIF, PNG)",
       StatusKind::kNotThisFormat},
      {dir.File("missing.bmp"),
       dir.File("missing.bmp") + ": cannot open: No such file or directory", StatusKind::kIo},
      {dir.path(), dir.path() + ": cannot read: Is a directory", StatusKind::kIo},
      // a device is never read to its end
      {"/dev/zero", "/dev/zero: not a regular file", StatusKind::kIo},
      // the PNG decoder's own reason follows, not the other decoders' "not a ..."
      {truncatedPng, truncatedPng + ": bad PNG", StatusKind::kMalformed},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    Image img = Patterned(7, 3, 24);
    // A value other than the default, so that a load which resets the field before failing is
    // noticed.
    img.transparentIndex = 2;
    const Status s = ImageLoad(img, r.path);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.kind(), r.kind);
    // Only the beginning is compared, since a decoder may add its own detail after the expected
    // text.
    EXPECT_EQ(s.reason().substr(0, r.reason.size()), r.reason);
    // Built afresh instead of copied from img, so the check does not lean on ImageCopy.
    Image before = Patterned(7, 3, 24);
    before.transparentIndex = 2;
    EXPECT_TRUE(fixtures::SamePicture(before, img, false));
  }
}

TEST(ImageLoad, TransparencyDoesNotOutliveItsPicture) {
  Image img;
  ASSERT_TRUE(ImageLoadFromMemory(img, TransparentGif()).ok());
  ASSERT_EQ(img.transparentIndex, kNoTransparentIndex);  // shown over white instead
  ASSERT_EQ(img.palette()[4], (PaletteEntry{255, 255, 255, 0}));
  ASSERT_TRUE(ImageLoadFromMemory(img, SmallJpeg()).ok());
  EXPECT_EQ(img.transparentIndex, kNoTransparentIndex);
  EXPECT_FALSE(img.paletteOpacity);

  // Loading leaves neither field set, so they are set by hand here to prove that the next load
  // clears them.
  img.paletteOpacity = true;
  img.transparentIndex = 1;
  ASSERT_TRUE(ImageLoadFromMemory(img, SmallPalettePng()).ok());
  EXPECT_EQ(img.transparentIndex, kNoTransparentIndex);
  EXPECT_FALSE(img.paletteOpacity);
}

TEST(ImageLoad, PixelLimitRefusesLargePictures) {
  Image img;
  // The limit is inclusive: 8 x 8 = 64 pixels are refused at 63 and accepted at 64.
  EXPECT_FALSE(ImageLoadFromMemory(img, SmallJpeg(), 63).ok());
  EXPECT_TRUE(ImageLoadFromMemory(img, SmallJpeg(), 64).ok());
}

// ---- BMP saving ----

uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
  // Each byte is widened before the shift; as a plain int, a byte of 0x80 or more shifted by 24
  // would run into the sign bit. Nothing checks the range, so the caller must make sure that at +
  // 3 lies inside the vector.
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) |
         (uint32_t{b[at + 3]} << 24);
}

TEST(EncodeBmp, TileLayout) {
  Image tile;
  ASSERT_TRUE(tile.Create(240, 240, 8).ok());
  std::vector<uint8_t> b;
  ASSERT_TRUE(EncodeBmp(tile, b).ok());
  // 14 bytes of file header, 40 of info header and 256 x 4 of palette make 1078, where the pixels
  // start. Rows of 240 bytes need no padding, so 240 x 240 = 57600 follow, 58678 in all. This is
  // an ASSERT because the reads below index the vector unchecked.
  ASSERT_EQ(b.size(), 58678u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Le32At(b, 2), 58678u);
  EXPECT_EQ(Le32At(b, 10), 1078u);
  EXPECT_EQ(Le32At(b, 14), 40u);
  EXPECT_EQ(Le32At(b, 34), 57600u);
  // Pixels per metre for a picture whose resolution was not set: 96 dpi gives floor(96 x 39.37 +
  // 0.5) = 3780.
  EXPECT_EQ(Le32At(b, 38), 3780u);
  EXPECT_EQ(Le32At(b, 42), 3780u);
  EXPECT_EQ(Le32At(b, 46), 256u);
}

TEST(EncodeBmp, ExactBytesOfASmallPicture) {
  Image img;
  ASSERT_TRUE(img.Create(3, 2, 1).ok());
  img.SetPaletteEntry(0, Rgb{0x10, 0x20, 0x30});
  img.SetPaletteEntry(1, Rgb{0xA0, 0xB0, 0xC0});
  img.MutablePalette()[1].reserved = 0x77;  // written as held
  img.SetPixelIndex(0, 0, 1);               // bottom row: 1 0 1
  img.SetPixelIndex(2, 0, 1);
  img.SetPixelIndex(1, 1, 1);  // top row: 0 1 0
  img.dpiX = 72;
  img.dpiY = 300;
  std::vector<uint8_t> b;
  ASSERT_TRUE(EncodeBmp(img, b).ok());
  // The size is 14 + 40 + 2 x 4 of palette + 2 x 4 of rows = 70, with the pixels at 62. The
  // leftmost pixel is the highest bit, so 1 0 1 becomes 0xA0 and 0 1 0 becomes 0x40.
  const std::vector<uint8_t> expected = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0x13, 0x0B, 0,
      0,                 // 2835 = floor(72
                         // x 39.37 + 0.5)
      0x23, 0x2E, 0, 0,  // 11811 = floor(300 x 39.37 + 0.5)
      2, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x20, 0x10, 0, 0xC0, 0xB0, 0xA0,
      0x77,                           // palette B, G, R, reserved
      0xA0, 0, 0, 0, 0x40, 0, 0, 0};  // rows bottom first, padded to 4
  EXPECT_EQ(b, expected);
}

TEST(EncodeBmp, RoundTripsEveryDepth) {
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    // A width of 13 needs row padding at every depth: 2, 7, 13 and 39 bytes grow to 4, 8, 16 and
    // 40.
    const Image source = Patterned(13, 7, bits);
    std::vector<uint8_t> b;
    ASSERT_TRUE(EncodeBmp(source, b).ok());
    Image back;
    ASSERT_TRUE(DecodeToImage(DecodeBmp, b, back).ok());
    EXPECT_TRUE(fixtures::SamePicture(back, source, false));
    std::vector<uint8_t> again;
    ASSERT_TRUE(EncodeBmp(back, again).ok());
    // Comparing the bytes of a second encoding also covers what the header carries, such as the
    // resolution.
    EXPECT_EQ(again, b);
  }
}

TEST(EncodeBmp, EmptyImageFails) {
  std::vector<uint8_t> b = {1, 2, 3};
  EXPECT_FALSE(EncodeBmp(Image(), b).ok());
  // A failed encoding must leave the caller's buffer as it was.
  EXPECT_EQ(b.size(), 3u);
}

TEST(ImageSaveBmp, WritesTheFileAndReplacesAnOldOne) {
  TempDir dir;
  const std::string path = dir.File("tmp.bmp");
  // The old file is longer than the new one of 58678 bytes, so any tail left from it would show in
  // the comparison below.
  fixtures::WriteFile(path, std::vector<uint8_t>(100000, 0xEE));
  const Image img = Patterned(240, 240, 8);
  ASSERT_TRUE(ImageSaveBmp(img, path).ok());
  std::vector<uint8_t> expected;
  ASSERT_TRUE(EncodeBmp(img, expected).ok());
  EXPECT_EQ(fixtures::ReadFile(path), expected);
  // Exactly one entry in the folder: saving must not leave a helper file next to the result.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  Image back;
  ASSERT_TRUE(ImageLoad(back, path).ok());
  EXPECT_TRUE(fixtures::SamePicture(back, img, false));
}

TEST(ImageSaveBmp, FailuresLeaveNoFileBehind) {
  TempDir dir;
  const std::string existing = dir.File("keep.bmp");
  const std::vector<uint8_t> old = {1, 2, 3};
  fixtures::WriteFile(existing, old);
  const Image img = Patterned(4, 4, 24);

  Status s = ImageSaveBmp(img, dir.File("no/such/folder.bmp"));
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.reason().find("no/such/folder.bmp"), std::string::npos) << s.reason();

  fs::create_directory(dir.File("sub"));
  EXPECT_FALSE(ImageSaveBmp(img, dir.File("sub")).ok());  // a folder in the way

  EXPECT_FALSE(ImageSaveBmp(Image(), existing).ok());  // empty picture: old file intact
  EXPECT_EQ(fixtures::ReadFile(existing), old);

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"keep.bmp", "sub"}));
}

TEST(ImageSaveBmp, WriteErrorIsReportedAndLeavesNoFile) {
  // A file size limit makes the write itself fail after the file was created.
  TempDir dir;
  const std::string path = dir.File("big.bmp");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Copying the old limits keeps the hard limit, and only the soft one is lowered. An unprivileged
  // process could not raise a lowered hard limit again.
  rlimit small = old;
  small.rlim_cur = 4096;
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, whose text is
  // "File too large", so this must come before the limit is set.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status s = ImageSaveBmp(Patterned(240, 240, 8), path);
  // The limit is lifted before the signal gets its old handling back, and both happen before the
  // checks, so nothing written later is caught by the 4096 bytes.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.reason().find("File too large"), std::string::npos) << s.reason();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// ---- PNG saving ----

TEST(EncodePng, RoundTripsThroughTheDecoder) {
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    Image source = Patterned(11, 6, bits);
    source.dpiX = source.dpiY = 72;
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePng(source, png).ok());
    Image back;
    ASSERT_TRUE(DecodeToImage(DecodePng, png, back).ok());
    EXPECT_TRUE(fixtures::SamePicture(back, source, false));
    // PNG keeps the resolution in whole pixels per metre, so 72 dpi is stored as 2835 and comes
    // back as about 72.009, just inside the tolerance.
    EXPECT_NEAR(back.dpiX, 72.0, 0.01);
    EXPECT_EQ(back.transparentIndex, kNoTransparentIndex);
    EXPECT_FALSE(back.paletteOpacity);
  }
}

// The transparency written comes back as the loader shows it: over white.
TEST(EncodePng, KeepsTransparency) {
  Image img = Patterned(4, 4, 8);
  img.transparentIndex = 0;
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(img, png).ok());
  Image back;
  ASSERT_TRUE(DecodeToImage(DecodePng, png, back).ok());
  // Entry 0 of the pattern is pure green, so white here can only be the result of the
  // transparency.
  EXPECT_EQ(back.palette()[0], (PaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(back.palette()[1], img.palette()[1]);

  // The single transparent index is switched off first, so that only the opacities in the palette
  // are at work below.
  img.transparentIndex = kNoTransparentIndex;
  img.paletteOpacity = true;
  // With paletteOpacity set, reserved holds the opacity of an entry, and 255 is fully opaque.
  for (auto& e : img.MutablePalette()) e.reserved = 255;
  img.MutablePalette()[2].reserved = 100;
  ASSERT_TRUE(EncodePng(img, png).ok());
  ASSERT_TRUE(DecodeToImage(DecodePng, png, back).ok());
  const PaletteEntry e = img.palette()[2];
  // Blends with white at opacity 100, where 155 is the rest up to 255 and 127 rounds to nearest.
  // Entry 2 has red 2, which gives (200 + 39525 + 127) / 255 = 156.
  const auto over = [](int c) { return static_cast<uint8_t>((c * 100 + 255 * 155 + 127) / 255); };
  EXPECT_EQ(back.palette()[2], (PaletteEntry{over(e.blue), over(e.green), over(e.red), 0}));
  // An opaque entry keeps its colour, but its reserved byte comes back as 0, not 255, so the whole
  // entries cannot be compared directly.
  EXPECT_EQ(back.palette()[3],
            (PaletteEntry{img.palette()[3].blue, img.palette()[3].green, img.palette()[3].red, 0}));
}

TEST(ImageSavePng, WritesAFileThatLoads) {
  TempDir dir;
  const Image img = Patterned(9, 9, 24);
  ASSERT_TRUE(ImageSavePng(img, dir.File("out.png")).ok());
  Image back;
  ASSERT_TRUE(ImageLoad(back, dir.File("out.png")).ok());
  EXPECT_TRUE(fixtures::SamePicture(back, img, false));
  EXPECT_FALSE(ImageSavePng(Image(), dir.File("empty.png")).ok());
  // An empty picture must fail without creating even an empty file.
  EXPECT_FALSE(fs::exists(dir.File("empty.png")));
}

// ---- copying ----

TEST(ImageCopy, IsDeepAndComplete) {
  Image source = Patterned(6, 5, 8);
  // This and the following fields get unusual values, so that one the copy forgets does not pass
  // by having its default.
  source.transparentIndex = 3;
  source.paletteOpacity = true;
  source.MutablePalette()[5].reserved = 42;
  source.dpiX = 300;
  source.dpiY = 150;
  Image copy;
  ImageCopy(copy, source);
  EXPECT_TRUE(fixtures::SamePicture(copy, source, false));
  EXPECT_EQ(copy.transparentIndex, 3);
  EXPECT_TRUE(copy.paletteOpacity);
  EXPECT_EQ(copy.palette()[5].reserved, 42);
  EXPECT_EQ(copy.dpiX, 300);
  EXPECT_EQ(copy.dpiY, 150);

  // The source holds index 0 at this pixel and red 0 in entry 0, so either change would show there
  // if the two pictures shared storage.
  copy.SetPixelIndex(0, 0, 99);
  copy.SetPaletteEntry(0, Rgb{1, 1, 1});
  EXPECT_NE(source.GetPixelIndex(0, 0), 99);
  EXPECT_NE(source.palette()[0].red, 1);

  // This would fail if the copy released or cleared its target before reading the source.
  ImageCopy(copy, copy);  // copying onto itself changes nothing
  EXPECT_EQ(copy.GetPixelIndex(0, 0), 99);

  // Copying an empty picture must empty the target too, not leave its old pixels in place.
  ImageCopy(copy, Image());
  EXPECT_FALSE(copy.IsValid());
}

}  // namespace
}  // namespace pictavo
