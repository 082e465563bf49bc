// Writes the seed corpora of the decoder fuzz targets: small valid files, one for each
// variant the decoders handle, made by the test fixtures. Run from the source root:
//   build/tests/make-fuzz-seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/fixtures.h"

namespace {

using namespace pictavo;
using pictavo::bitmap_test::BmpFixture;
using pictavo::fixtures::GifSpec;
using pictavo::fixtures::JpegSpec;
using pictavo::fixtures::PngSpec;

// Set once in main before the first Save, which puts every seed in a folder below it.
std::string gRoot;

// `target` names the folder of one fuzz target's corpus. create_directories accepts a folder that
// exists already, so each call can ask for it.
void Save(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(gRoot + "/" + target);
  fixtures::WriteFile(gRoot + "/" + target + "/" + name, bytes);
}

// A gradient with some detail, so that every coefficient and filter has work to do.
std::array<uint16_t, 4> Samples(int x, int y, int maximum) {
  // Wraps into 0..maximum, so a palette index stays inside its table: with maximum 39, 85 becomes
  // 6.
  const auto v = [maximum](int n) { return static_cast<uint16_t>(n % (maximum + 1)); };
  // Pixel (2, 1) with maximum 255 gives 85, 60, 87, 29. A picture with fewer channels uses the
  // leading values only.
  return {v(x * 37 + y * 11), v(y * 53 + 7), v((x ^ y) * 29), v(x * y * 13 + 3)};
}

// The casts wrap modulo 256: entry 3 is {35, 103, 96}. As 97 is odd, the first value differs
// between all entries of a table of up to 256. Size 0 gives an empty table.
std::vector<Rgb> Palette(int size) {
  std::vector<Rgb> p;
  for (int i = 0; i < size; ++i)
    p.push_back({static_cast<uint8_t>(i * 97), static_cast<uint8_t>(i * 31 + 10),
                 static_cast<uint8_t>(255 - i * 53)});
  return p;
}

void Jpegs() {
  struct Case {
    const char* name;
    JpegSpec layout;
  };
  // Fills in what the cases vary and leaves dcOnly and app1 at their defaults; the special files
  // below change those on their own copy.
  const auto jpeg = [](int w, int h, int components, bool progressive, int lumaH, int lumaV,
                       int restartRows, bool adobe) {
    JpegSpec s;
    s.width = w;
    s.height = h;
    s.components = components;
    s.quality = 75;
    s.progressive = progressive;
    s.lumaH = lumaH;
    s.lumaV = lumaV;
    s.restartRows = restartRows;
    s.adobeMarker = adobe;
    s.samples = [](int x, int y) { return Samples(x, y, 255); };
    return s;
  };
  // The 13 by 7 picture does not fill its 16 by 8 MCU at 4:2:2, so the encoder has to pad it. The
  // restart files are 32 rows high because an MCU row at 4:2:0 has 16: two MCU rows leave room for
  // a marker between them.
  const Case cases[] = {
      {"colour420.jpg", jpeg(16, 16, 3, false, 2, 2, 0, true)},
      {"colour444.jpg", jpeg(8, 8, 3, false, 1, 1, 0, true)},
      {"colour422_odd.jpg", jpeg(13, 7, 3, false, 2, 1, 0, true)},
      {"grey.jpg", jpeg(8, 8, 1, false, 1, 1, 0, true)},
      {"progressive.jpg", jpeg(16, 16, 3, true, 2, 2, 0, true)},
      {"progressive_grey.jpg", jpeg(9, 9, 1, true, 1, 1, 0, true)},
      {"restart.jpg", jpeg(16, 32, 3, false, 2, 2, 1, true)},
      {"restart_progressive.jpg", jpeg(16, 32, 3, true, 2, 2, 1, true)},
      {"cmyk_adobe.jpg", jpeg(8, 8, 4, false, 1, 1, 0, true)},
      {"cmyk_plain.jpg", jpeg(8, 8, 4, false, 1, 1, 0, false)},
  };
  for (const Case& c : cases) Save("jpeg_decode", c.name, fixtures::MakeJpeg(c.layout));
  // Wide enough that load_fit's kept part (picked by the end-of-image byte) is cropped
  // from the left across smoothed blocks.
  JpegSpec dcOnly = jpeg(96, 48, 3, true, 2, 2, 0, true);
  dcOnly.dcOnly = true;
  const std::vector<uint8_t> dcOnlyFile = fixtures::MakeJpeg(dcOnly);
  Save("jpeg_decode", "progressive_dc_only.jpg", dcOnlyFile);
  Save("load_fit", "progressive_dc_only.jpg", dcOnlyFile);
  // Turned by their EXIF orientation: passed on mirrored row by row (2), or held and handed
  // over a quarter turned (6, big-endian) or along the other diagonal (7).
  for (const auto& [name, orientation, bigEndian] :
       {std::tuple{"exif_mirrored.jpg", 2, false}, std::tuple{"exif_quarter_mm.jpg", 6, true},
        std::tuple{"exif_transverse.jpg", 7, false}}) {
    // Not square, so that a quarter turn shows in the size: orientations 6 and 7 make 24 by 40 of
    // it, while 2 keeps 40 by 24.
    JpegSpec turned = jpeg(40, 24, 3, false, 2, 2, 0, true);
    turned.app1 = fixtures::ExifWithOrientation(orientation, bigEndian);
    const std::vector<uint8_t> file = fixtures::MakeJpeg(turned);
    Save("jpeg_decode", name, file);
    Save("load_fit", name, file);
  }
}

void Pngs() {
  struct Case {
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced;
    int paletteSize;  // palette pictures: entries, the first half given alpha by tRNS
  };
  // Each palette fits its bit depth, such as 16 entries at 4 bits. The 40 entries at 8 bits leave
  // a table shorter than the indices could reach.
  const Case cases[] = {
      {"grey1.png", 0, 1, false, 0},           {"grey2.png", 0, 2, false, 0},
      {"grey4_interlaced.png", 0, 4, true, 0}, {"grey8.png", 0, 8, false, 0},
      {"grey16.png", 0, 16, false, 0},         {"rgb8.png", 2, 8, false, 0},
      {"rgb16.png", 2, 16, false, 0},          {"rgb8_interlaced.png", 2, 8, true, 0},
      {"palette1_trns.png", 3, 1, false, 2},   {"palette2.png", 3, 2, false, 4},
      {"palette4_trns.png", 3, 4, false, 16},  {"palette8_trns_interlaced.png", 3, 8, true, 40},
      {"grey_alpha8.png", 4, 8, false, 0},     {"grey_alpha16.png", 4, 16, false, 0},
      {"rgba8.png", 6, 8, false, 0},           {"rgba16_interlaced.png", 6, 16, true, 0},
  };
  for (const Case& c : cases) {
    PngSpec s;
    // Nine pixels do not fill whole bytes below 8 bits: at 1 bit a plain row takes two bytes, the
    // second holding a single pixel.
    s.width = 9;
    s.height = 7;
    s.colourType = c.colourType;
    s.bitDepth = c.bitDepth;
    s.interlaced = c.interlaced;
    // The largest sample allowed: 65535 at 16 bits, but 39 for the palette of 40, where the depth
    // alone would let indices run to 255.
    const int maximum = c.colourType == 3 ? c.paletteSize - 1 : (1 << c.bitDepth) - 1;
    s.samples = [maximum](int x, int y) { return Samples(x, y, maximum); };
    if (c.colourType == 3) {
      s.palette = Palette(c.paletteSize);
      // The file's name decides whether alpha is written, so renaming a case can change its
      // content. The 40-entry palette gets 20 alpha values, wrapping at 256 (entry 5: 300 becomes
      // 44); entries past the list are opaque in PNG.
      if (std::string(c.name).find("trns") != std::string::npos)
        for (int i = 0; i < c.paletteSize / 2; ++i) s.trns.push_back(static_cast<uint8_t>(i * 60));
    }
    Save("png_decode", c.name, fixtures::MakePng(s));
  }
}

void Gifs() {
  struct Case {
    const char* name;
    int globalSize, localSize;
    bool interlaced;
    int transparent;
    bool placed;  // a smaller image inside the screen
  };
  // A size of 0 means no such palette, and each case needs at least one: the index function below
  // divides by the size. Sizes are powers of two, as GifSpec requires.
  const Case cases[] = {
      {"global.gif", 4, 0, false, -1, false},
      {"local_only.gif", 0, 8, false, -1, false},
      {"global_and_local.gif", 2, 16, false, -1, false},
      {"interlaced.gif", 8, 0, true, -1, false},
      {"interlaced_local.gif", 0, 4, true, 2, false},
      {"transparent_placed.gif", 4, 0, false, 1, true},
      {"palette256.gif", 256, 0, false, -1, false},
  };
  for (const Case& c : cases) {
    GifSpec s;
    s.screenWidth = 12;
    s.screenHeight = 10;
    s.globalPalette = c.globalSize ? Palette(c.globalSize) : std::vector<Rgb>{};
    s.localPalette = c.localSize ? Palette(c.localSize) : std::vector<Rgb>{};
    // A placed image covers columns 3 to 8 and rows 2 to 6 of the 12 by 10 screen, which leaves
    // uncovered screen on all four sides.
    s.left = c.placed ? 3 : 0;
    s.top = c.placed ? 2 : 0;
    s.width = c.placed ? 6 : 12;
    s.height = c.placed ? 5 : 10;
    s.interlaced = c.interlaced;
    s.transparent = c.transparent;
    // A local palette replaces the global one for its image, so its size bounds the indices: in
    // global_and_local.gif they run up to 15 although the global table has 2 entries.
    const int colours = c.localSize ? c.localSize : c.globalSize;
    s.index = [colours](int x, int y) { return (x * 3 + y * 5) % colours; };
    Save("gif_decode", c.name, fixtures::MakeGif(s));
  }
}

void Bmps() {
  struct Case {
    const char* name;
    uint16_t bitCount;
    uint32_t compression;
    int paletteSize;
    std::vector<uint32_t> masks;
    bool topDown;
    bool rle;
  };
  // The 8-bit tables of 20 and 12 entries and the 4-bit one of 9 are shorter than their indices
  // could reach.
  const Case cases[] = {
      {"pal1.bmp", 1, 0, 2, {}, false, false},
      {"pal4.bmp", 4, 0, 16, {}, false, false},
      {"pal8_short_table.bmp", 8, 0, 20, {}, false, false},
      {"rgb555.bmp", 16, 0, 0, {}, false, false},
      {"bitfields565.bmp", 16, 3, 0, {0xF800, 0x07E0, 0x001F}, false, false},
      {"rgb24.bmp", 24, 0, 0, {}, false, false},
      {"rgb24_topdown.bmp", 24, 0, 0, {}, true, false},
      {"rgb32.bmp", 32, 0, 0, {}, false, false},
      {"bitfields32.bmp", 32, 3, 0, {0x0000FF00, 0x00FF0000, 0xFF000000}, false, false},
      {"rle8.bmp", 8, 0, 12, {}, false, true},
      {"rle4.bmp", 4, 0, 9, {}, false, true},
  };
  for (const Case& c : cases) {
    BmpFixture f;
    // An odd width makes row padding necessary: 11 pixels at 24 bits take 33 bytes, padded to 36.
    f.width = 11;
    // A negative height marks a BMP whose rows are stored from the top; both kinds have 6 rows.
    f.height = c.topDown ? -6 : 6;
    f.bitCount = c.bitCount;
    f.compression = c.compression;
    f.masks = c.masks;
    for (const Rgb& p : Palette(c.paletteSize)) f.palette.push_back({p.red, p.green, p.blue});
    f.clrUsed = static_cast<uint32_t>(c.paletteSize);
    const int colours = c.paletteSize;
    // Runs of equal indices for the run-length files, detail for the others.
    f.sample = [colours, rle = c.rle](int x, int y) -> uint32_t {
      // Row 0 of a run-length file is 0 0 0 1 1 1 2 2 2 3 3; the others step by 3 for each pixel.
      if (colours) return static_cast<uint32_t>((rle ? x / 3 + y : x * 3 + y * 5) % colours);
      // Without a palette the value is the raw pixel. The largest, at (10, 5), stays below 2^31,
      // so the int arithmetic does not overflow.
      return static_cast<uint32_t>(x * 0x1F3D5B + y * 0x0A0B0C + 0x40000000);
    };
    // The rle flag picks the writer; the table's compression is 0 for those cases.
    Save("bmp_decode", c.name, c.rle ? bitmap_test::MakeRleBmp(f) : bitmap_test::MakeBmp(f));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before anything is written: a wrong argument count creates no folder and exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-ROOT\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  Jpegs();
  Pngs();
  Gifs();
  Bmps();
  return 0;
}
