/*
 * Builds BMP files byte by byte in memory, so that a test decides the header fields and samples
 * itself. MakeBmp writes the uncompressed layout, MakeRleBmp keeps the headers of a one-row
 * MakeBmp picture and appends runs, and the tile makers fill in a fixture and pass it to MakeBmp.
 * Values known only at the end are patched in afterwards at fixed positions (2, 10, 22 and 34), so
 * these must stay in step with the order of the Put calls.
 */
#include "support/bmp_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "imaging/prepare/palm_palette.h"

namespace pictavo::bitmap_test {
namespace {

// Low byte first. Bits above the sixteenth are dropped, which Put32 relies on: 0x12345678 goes out
// as 78 56 34 12.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

}  // namespace

std::vector<uint8_t> MakeBmp(const BmpFixture& f) {
  const int32_t rows = f.height < 0 ? -f.height : f.height;
  // A depth of 15 stays 15 in the header, but its samples are stored as 16-bit words.
  const int bits = f.bitCount == 15 ? 16 : f.bitCount;
  // Rounds the row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which gives 4 units
  // or 16 bytes, the last one padding.
  const size_t stride = ((static_cast<size_t>(f.width) * static_cast<size_t>(bits) + 31) / 32) * 4;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, 0);  // file size, patched below
  Put32(b, 0);
  Put32(b, 0);  // pixel offset, patched below
  Put32(b, f.infoSize);
  Put32(b, static_cast<uint32_t>(f.width));
  Put32(b, static_cast<uint32_t>(f.height));
  Put16(b, 1);
  Put16(b, f.bitCount);
  Put32(b, f.compression);
  Put32(b, static_cast<uint32_t>(stride * static_cast<size_t>(rows)));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, f.clrUsed);
  Put32(b, 0);
  // The fields above fill 14 + 40 bytes. A larger infoSize is padded with zeros here, a smaller
  // one cuts the tail off, and the palette follows directly either way.
  b.resize(14 + f.infoSize, 0);
  for (const auto& c : f.palette) {
    b.push_back(c[2]);
    b.push_back(c[1]);
    b.push_back(c[0]);
    b.push_back(0);
  }
  for (uint32_t m : f.masks) Put32(b, m);
  const size_t pixels = b.size();
  for (int32_t r = 0; r < rows; ++r) {
    const int y = f.height < 0 ? r : rows - 1 - r;  // storage row r shows picture row y
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < f.width; ++x) {
      // Called once per pixel in storage order, so with a positive height the bottom picture row
      // is asked for first. This matters to a sample function that keeps state.
      const uint32_t s = f.sample(x, y);
      const size_t i = static_cast<size_t>(x);
      switch (bits) {
        case 1:
          // The leftmost pixel takes the highest bit: x = 9 lands in byte 1, bit 6. The OR needs
          // the row to start out as zeros.
          row[i / 8] |= static_cast<uint8_t>((s & 1) << (7 - i % 8));
          break;
        case 4:
          row[i / 2] |= static_cast<uint8_t>((s & 15) << (i % 2 == 0 ? 4 : 0));
          break;
        case 8:
          row[i] = static_cast<uint8_t>(s);
          break;
        case 16:
          row[2 * i] = static_cast<uint8_t>(s);
          row[2 * i + 1] = static_cast<uint8_t>(s >> 8);
          break;
        case 24:
          row[3 * i] = static_cast<uint8_t>(s);
          row[3 * i + 1] = static_cast<uint8_t>(s >> 8);
          row[3 * i + 2] = static_cast<uint8_t>(s >> 16);
          break;
        case 32:
          row[4 * i] = static_cast<uint8_t>(s);
          row[4 * i + 1] = static_cast<uint8_t>(s >> 8);
          row[4 * i + 2] = static_cast<uint8_t>(s >> 16);
          row[4 * i + 3] = static_cast<uint8_t>(s >> 24);
          break;
        default:
          break;
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  const uint32_t size = static_cast<uint32_t>(b.size());
  for (size_t i = 0; i < 4; ++i) {
    b[2 + i] = static_cast<uint8_t>(size >> (8 * i));
    b[10 + i] = static_cast<uint8_t>(pixels >> (8 * i));
  }
  return b;
}

std::vector<uint8_t> MakeRleBmp(BmpFixture f) {
  const bool four = f.bitCount == 4;
  f.compression = four ? 2 : 1;
  f.height = f.height < 0 ? -f.height : f.height;
  std::vector<uint8_t> b = MakeBmp(BmpFixture{f.width, 1, f.bitCount, f.compression, f.clrUsed,
                                              f.infoSize, f.palette, f.masks, f.sample});
  const uint32_t offset = uint32_t{b[10]} | uint32_t{b[11]} << 8 | uint32_t{b[12]} << 16;
  b.resize(offset);  // the headers and palette of a one-row picture; rows follow as runs
  // The copied header still says one row, so the real height replaces it at offset 22.
  for (size_t i = 0; i < 4; ++i) b[22 + i] = static_cast<uint8_t>(f.height >> (8 * i));
  for (int32_t y = f.height - 1; y >= 0; --y) {
    for (int x = 0; x < f.width;) {
      const uint32_t mask = four ? 15u : 255u;
      const uint32_t v = f.sample(x, y) & mask;
      // Samples are masked before they are compared, and a run stops at 255 because its length is
      // one byte. At 8 bits, 300 pixels of index 7 become FF 07 2D 07.
      int run = 1;
      while (x + run < f.width && run < 255 && (f.sample(x + run, y) & mask) == v) ++run;
      b.push_back(static_cast<uint8_t>(run));
      // An RLE4 run alternates between the two halves of its byte, so index 5 is written as 55 to
      // repeat one colour.
      b.push_back(static_cast<uint8_t>(four ? (v << 4 | v) : v));
      x += run;
    }
    b.push_back(0);
    b.push_back(y == 0 ? 1 : 0);  // end of the bitmap after the top row, else of the row
  }
  const uint32_t size = static_cast<uint32_t>(b.size());
  const uint32_t data = size - offset;
  for (size_t i = 0; i < 4; ++i) {
    b[2 + i] = static_cast<uint8_t>(size >> (8 * i));
    b[34 + i] = static_cast<uint8_t>(data >> (8 * i));
  }
  return b;
}

std::vector<uint8_t> MakePalmTileBmp(int32_t width, int32_t height,
                                     const std::function<uint8_t(int x, int y)>& index) {
  BmpFixture f;
  f.width = width;
  f.height = height;
  f.bitCount = 8;
  f.clrUsed = 256;
  for (const Rgb& c : PalmSystemPalette()) f.palette.push_back({c.red, c.green, c.blue});
  // Holding the caller's function by reference is enough, since MakeBmp finishes before this
  // method returns.
  f.sample = [&index](int x, int y) { return uint32_t{index(x, y)}; };
  return MakeBmp(f);
}

std::vector<uint8_t> MakePhotoTileBmp(int32_t width, int32_t height) {
  // The fixed start and the fixed order of sample calls make the bytes the same on each run for a
  // given size.
  uint32_t state = 12345;
  // Gradient indices over the 6x6x6 colour cube plus grain: neighbours rarely repeat.
  return MakePalmTileBmp(width, height, [&state](int x, int y) {
    state = state * 1664525u + 1013904223u;
    // Takes the high byte because the low bits of such a generator repeat after short periods; the
    // grain is 0 to 4.
    const int grain = static_cast<int>((state >> 24) % 5);
    // At x = 10, y = 5 with grain 2 this is 3 + 7 + 74 + 15 = 99. The remainder keeps the index
    // below 230.
    return static_cast<uint8_t>((x / 3 + y / 5 * 7 + grain * 37 + (x ^ y)) % 230);
  });
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  // With an error code passed in, a failed lookup gives false and does not throw.
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace pictavo::bitmap_test
