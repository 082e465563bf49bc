/*
 * Produces PNG, GIF and Exif bytes in memory and handles the temporary folders and files that
 * tests work with. PNG rows are packed here and compressed by libpng, GIF lines go to giflib one
 * at a time, and the Exif block is written by hand. Both libraries write through a callback that
 * appends to the vector behind their user pointer. A layout that a library refuses ends in a
 * std::runtime_error, not in a partial result.
 */
#include "support/fixtures.h"
#include <algorithm>

#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pictavo::fixtures {

// Keeps the low byte only and returns the writer, so that calls can be chained.
ByteWriter& ByteWriter::U8(uint32_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  return *this;
}
ByteWriter& ByteWriter::U16(uint32_t v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
// Low half first, and U16 puts the low byte first: 0x01020304 is appended as 04 03 02 01.
ByteWriter& ByteWriter::U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
ByteWriter& ByteWriter::Bytes(std::span<const uint8_t> b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}
ByteWriter& ByteWriter::Text(const std::string& s) {
  bytes_.insert(bytes_.end(), s.begin(), s.end());
  return *this;
}
ByteWriter& ByteWriter::Zeros(size_t n) {
  bytes_.insert(bytes_.end(), n, 0);
  return *this;
}
// Overwrites four bytes that must already be there, low byte first; at() throws when the range
// runs past the end.
void ByteWriter::Patch32(size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes_.at(offset + static_cast<size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}

// ---- PNG ----

namespace {

void PngAppend(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// There is nothing to flush in a vector, but the callback must exist: given null, libpng falls
// back to its own flush, which takes the user pointer for a FILE.
void PngFlush(png_structp) {}

int PngChannels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    // Grey and palette pictures both have one sample per pixel.
    default:
      return 1;
  }
}

// Packs one row of samples in PNG's own layout (big-endian 16-bit, MSB-first sub-byte).
std::vector<uint8_t> PngRow(const PngSpec& layout, int y) {
  const size_t channels = static_cast<size_t>(PngChannels(layout.colourType));
  const size_t bits =
      static_cast<size_t>(layout.width) * channels * static_cast<size_t>(layout.bitDepth);
  // Rounds up to whole bytes: 5 pixels of 2 bits are 10 bits, so 2 bytes, and the last 6 bits stay
  // zero.
  std::vector<uint8_t> row((bits + 7) / 8, 0);
  size_t bit = 0;
  for (int x = 0; x < layout.width; ++x) {
    const auto s = layout.samples(x, y);
    for (size_t c = 0; c < channels; ++c) {
      const unsigned v = s[c];
      if (layout.bitDepth == 16) {
        row[bit / 8] = static_cast<uint8_t>(v >> 8);
        row[bit / 8 + 1] = static_cast<uint8_t>(v);
      } else if (layout.bitDepth == 8) {
        row[bit / 8] = static_cast<uint8_t>(v);
      } else {
        // The first pixel goes to the high end of the byte. At depth 2 the second pixel has bit =
        // 2, so the shift is 6 - 2 = 4. Depths 1, 2 and 4 divide 8, so a sample never crosses into
        // the next byte.
        const unsigned shift =
            static_cast<unsigned>(8 - layout.bitDepth) - static_cast<unsigned>(bit % 8);
        row[bit / 8] =
            static_cast<uint8_t>(row[bit / 8] | ((v & ((1u << layout.bitDepth) - 1)) << shift));
      }
      bit += static_cast<size_t>(layout.bitDepth);
    }
  }
  return row;
}

}  // namespace

std::vector<uint8_t> MakePng(const PngSpec& layout) {
  std::vector<uint8_t> out;
  std::vector<std::vector<uint8_t>> rows;
  // All samples are drawn before libpng is set up, so an exception from the sample function leaves
  // no libpng structure behind. The rows must live until the image is written, because libpng gets
  // pointers into them.
  for (int y = 0; y < layout.height; ++y) rows.push_back(PngRow(layout, y));
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  std::vector<png_color> plte;
  for (const Rgb& c : layout.palette) plte.push_back(png_color{c.red, c.green, c.blue});

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  volatile bool failed = false;
  // libpng reports an error by jumping back to here with a nonzero result, which leads into the
  // first branch. The vectors are built above because a jump that skips destructors is undefined
  // behaviour.
  if (setjmp(png_jmpbuf(png))) {
    failed = true;
  } else {
    png_set_write_fn(png, &out, PngAppend, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
                 static_cast<png_uint_32>(layout.height), layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!plte.empty()) png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    if (!layout.trns.empty())
      png_set_tRNS(png, info, layout.trns.data(), static_cast<int>(layout.trns.size()), nullptr);
    // A negative value means no transparent colour. The one value goes into the grey field and all
    // three colour fields, so it serves grey and RGB pictures alike, but an RGB key always has
    // equal components.
    if (layout.trnsColour >= 0) {
      png_color_16 key{};
      key.gray = key.red = key.green = key.blue = static_cast<png_uint_16>(layout.trnsColour);
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Takes full rows even for an interlaced picture; libpng makes the Adam7 passes itself.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
  }
  // Reached on success and on failure, so the structures are released before the exception is
  // thrown.
  png_destroy_write_struct(&png, &info);
  if (failed) throw std::runtime_error("MakePng: libpng refused the layout");
  return out;
}

// ---- JPEG ----

std::vector<uint8_t> ExifWithOrientation(int orientation, bool bigEndian) {
  // The result is 44 bytes: this 6-byte prefix, an 8-byte header, the entry count, two 12-byte
  // entries and the closing offset.
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
  const auto u16 = [&b, bigEndian](uint32_t v) {
    const auto hi = static_cast<uint8_t>(v >> 8);
    const auto lo = static_cast<uint8_t>(v);
    b.push_back(bigEndian ? hi : lo);
    b.push_back(bigEndian ? lo : hi);
  };
  // The halves are swapped as well as the bytes: 8 becomes 00 00 00 08 in big-endian order and 08
  // 00 00 00 in little-endian order.
  const auto u32 = [&u16, bigEndian](uint32_t v) {
    u16(bigEndian ? v >> 16 : v & 0xFFFF);
    u16(bigEndian ? v & 0xFFFF : v >> 16);
  };
  b.push_back(bigEndian ? 'M' : 'I');
  b.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  // Offsets count from the byte-order mark, not from the Exif prefix.
  u32(8);  // the first directory follows the header
  u16(2);  // two entries: a resolution unit, then the orientation
  // An entry is a tag, a type (3 is a 16-bit value), a count and a 4-byte value field. A single
  // 16-bit value fills the first half of that field in either byte order, and a zero word pads the
  // rest.
  u16(0x0128);
  u16(3);
  u32(1);
  u16(2);
  u16(0);
  u16(0x0112);
  u16(3);
  u32(1);
  // The orientation is written unchecked, so a test can also ask for values outside 1 to 8.
  u16(static_cast<uint32_t>(orientation));
  u16(0);
  u32(0);  // no next directory
  return b;
}

// ---- GIF ----

namespace {
int GifAppend(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  // giflib treats a count other than the requested length as a write error.
  return length;
}

ColorMapObject* MakeMap(const std::vector<Rgb>& colours) {
  // Null stands for "no colour table" in the giflib calls that take the map.
  if (colours.empty()) return nullptr;
  std::vector<GifColorType> c;
  for (const Rgb& rgb : colours) c.push_back(GifColorType{rgb.red, rgb.green, rgb.blue});
  // giflib copies the colours, so the local vector may go. Four colours give a table of 2 bits per
  // pixel, while three give null and so the exception.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(c.size()), c.data());
  if (!map) throw std::runtime_error("MakeGif: colour table size must be a power of two");
  return map;
}
}  // namespace

std::vector<uint8_t> MakeGif(const GifSpec& layout) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifAppend, &error);
  if (!gif) throw std::runtime_error("MakeGif: EGifOpen failed");
  ColorMapObject* global = MakeMap(layout.globalPalette);
  ColorMapObject* local = MakeMap(layout.localPalette);
  const int depth = global ? global->BitsPerPixel : (local ? local->BitsPerPixel : 1);
  // Once a step fails, the later writing steps are skipped, but control still reaches the closing
  // and freeing below.
  bool ok = true;
  // Must come before the screen descriptor, because that call writes the version into the file;
  // the transparency extension belongs to GIF89a.
  EGifSetGifVersion(gif, true);
  ok = ok && EGifPutScreenDesc(gif, layout.screenWidth, layout.screenHeight, depth,
                               layout.background, global) != GIF_ERROR;
  // The extension applies to the image that follows it, so it is written ahead of the image
  // descriptor.
  if (ok && layout.transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.TransparentColor = layout.transparent;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) != GIF_ERROR;
  }
  ok = ok && EGifPutImageDesc(gif, layout.left, layout.top, layout.width, layout.height,
                              layout.interlaced, local) != GIF_ERROR;
  std::vector<GifPixelType> line(static_cast<size_t>(layout.width));
  auto putRow = [&](int y) {
    for (int x = 0; x < layout.width; ++x)
      line[static_cast<size_t>(x)] = static_cast<GifPixelType>(layout.index(x, y));
    return EGifPutLine(gif, line.data(), layout.width) != GIF_ERROR;
  };
  // giflib stores lines in the order it gets them, so the four passes are made here. With a height
  // of 10 the rows go out as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
  if (layout.interlaced) {
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4 && ok; ++pass)
      for (int y = kStart[pass]; y < layout.height && ok; y += kStep[pass]) ok = putRow(y);
  } else {
    for (int y = 0; y < layout.height && ok; ++y) ok = putRow(y);
  }
  if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  // giflib made its own copies of the tables, so these two are still ours to free; null is
  // accepted.
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  if (!ok) throw std::runtime_error("MakeGif: giflib refused the layout");
  return out;
}

// ---- files ----

void WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers it too.
  if (!out) throw std::runtime_error("WriteFile: cannot write " + path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("ReadFile: cannot open " + path);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pictavo-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable string, which then
  // holds the real folder name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("TempDir: mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error code keeps remove_all from throwing out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pictavo::fixtures
