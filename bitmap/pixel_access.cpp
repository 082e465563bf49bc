/*
 * Works out the byte offset of one pixel in a padded row, then unpacks a BMP sample found there or
 * packs a value into a Palm bitmap's rows. The indexed readers extract a palette index and fetch
 * its colour through ReadBmpPaletteEntry, while the direct readers split the pixel itself into
 * channels. BMP words are loaded low byte first, whereas the multi-byte writers store high byte
 * first. No state is kept between calls, and apart from the palette lookup no offset is checked,
 * so coordinates must lie inside the image.
 */
#include "bitmap/pixel_access.h"

#include <bit>

#include "base/byte_order.h"
#include "base/row_bytes.h"

namespace pictavo {
namespace {

// Rows count in file order from the start of the pixel array; no flipping happens here. A 1-bit
// row of width 33 needs 5 bytes but takes 8 once padded to 32 bits, so row 2 starts 16 bytes in.
size_t RowStart(const BmpPixelSource& s, int32_t row, int bits) {
  return s.pixels +
         static_cast<size_t>(row) * static_cast<size_t>(RowBytesFor(s.width, bits, s.alignBits));
}

// The freed low bits are filled from the channel's own low bits, so both ends of the range are
// reached: 0 stays 0 and 31 becomes 248 | 7 = 255.
int32_t Expand5(uint32_t c) { return static_cast<int32_t>((c << 3) | (c & 7)); }
int32_t Expand6(uint32_t c) { return static_cast<int32_t>((c << 2) | (c & 3)); }

uint32_t Word16(const BmpPixelSource& s, int32_t x, int32_t row) {
  const size_t at = RowStart(s, row, 16) + size_t{2} * static_cast<size_t>(x);
  return LoadLe16(s.file.data() + at);
}

size_t PalmRowStart(int32_t width, int bits, int32_t alignBits, int32_t row) {
  return static_cast<size_t>(row) * static_cast<size_t>(RowBytesFor(width, bits, alignBits));
}

}  // namespace

// Entries past the end of the file read as black: a pixel index beyond a short palette
// must not reach outside the file.
void ReadBmpPaletteEntry(const BmpPixelSource& s, uint32_t index, BmpSample& sample) {
  // With the info header at 14, entry 3 starts at 14 + 40 + 12 = 66.
  const size_t at = s.infoHeader + 40 + size_t{4} * index;
  sample.alpha = 0;
  if (at + 4 > s.file.size()) {
    sample.red = sample.green = sample.blue = 0;
    return;
  }
  sample.blue = s.file[at];
  sample.green = s.file[at + 1];
  sample.red = s.file[at + 2];
}

int32_t ReadBmpPixel1(const BmpPixelSource& s, int32_t x, int32_t row, BmpSample& sample) {
  const uint8_t byte = s.file[RowStart(s, row, 1) + static_cast<size_t>(x / 8)];
  // The leftmost pixel is the top bit: column 10 is in byte 1, shifted down by 7 - 2 = 5.
  const uint32_t index = (byte >> (7 - x % 8)) & 1;
  ReadBmpPaletteEntry(s, index, sample);
  return static_cast<int32_t>(index);
}

int32_t ReadBmpPixel4(const BmpPixelSource& s, int32_t x, int32_t row, BmpSample& sample) {
  const uint8_t byte = s.file[RowStart(s, row, 4) + static_cast<size_t>(x / 2)];
  // Even columns are in the high half of the byte, odd ones in the low half.
  const uint32_t index = (x % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
  ReadBmpPaletteEntry(s, index, sample);
  return static_cast<int32_t>(index);
}

int32_t ReadBmpPixel8(const BmpPixelSource& s, int32_t x, int32_t row, BmpSample& sample) {
  const uint32_t index = s.file[RowStart(s, row, 8) + static_cast<size_t>(x)];
  ReadBmpPaletteEntry(s, index, sample);
  return static_cast<int32_t>(index);
}

int32_t ReadBmpPixel555(const BmpPixelSource& s, int32_t x, int32_t row, BmpSample& sample) {
  // The top bit of the word belongs to no channel and is dropped, so 0x7FFF and 0xFFFF both read
  // as white.
  const uint32_t w = Word16(s, x, row);
  sample.alpha = 0;
  sample.red = Expand5((w >> 10) & 0x1F);
  sample.green = Expand5((w >> 5) & 0x1F);
  sample.blue = Expand5(w & 0x1F);
  return -1;
}

int32_t ReadBmpPixel565(const BmpPixelSource& s, int32_t x, int32_t row, BmpSample& sample) {
  const uint32_t w = Word16(s, x, row);
  sample.alpha = 0;
  sample.red = Expand5((w >> 11) & 0x1F);
  sample.green = Expand6((w >> 5) & 0x3F);
  sample.blue = Expand5(w & 0x1F);
  return -1;
}

namespace {

// A channel of a bit-field mask: its bits moved down and widened to 8 by repeating them
// (wider channels keep their top 8 bits), as the picture decoder reads it.
int32_t MaskedChannel(uint32_t pixel, uint32_t mask) {
  // Must come first: a zero mask has 32 trailing zeros, and shifting a 32-bit value by 32 is
  // undefined.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int width = static_cast<int>(std::bit_width(mask >> shift));
  const uint32_t value = (pixel & mask) >> shift;
  if (width >= 8) return static_cast<int32_t>((value >> (width - 8)) & 0xFF);
  uint32_t out = 0;
  // Copies of the value are laid from the top bit down, the last one cut off at the bottom. For
  // mask 0x7C00 the width is 5, so the value 21 is placed at 3 (168) and then at -2 (21 >> 2 = 5),
  // giving 173.
  for (int pos = 8 - width; pos > -width; pos -= width)
    out |= pos >= 0 ? (value << pos) : (value >> -pos);
  return static_cast<int32_t>(out & 0xFF);
}

void MaskedSample(const BmpPixelSource& s, uint32_t pixel, BmpSample& sample) {
  sample.alpha = 0;
  sample.red = MaskedChannel(pixel, s.masks[0]);
  sample.green = MaskedChannel(pixel, s.masks[1]);
  sample.blue = MaskedChannel(pixel, s.masks[2]);
}

}  // namespace

int32_t ReadBmpPixelMasked16(const BmpPixelSource& s, int32_t x, int32_t row, BmpSample& sample) {
  MaskedSample(s, Word16(s, x, row), sample);
  return -1;
}

int32_t ReadBmpPixelMasked32(const BmpPixelSource& s, int32_t x, int32_t row, BmpSample& sample) {
  const size_t at = RowStart(s, row, 32) + size_t{4} * static_cast<size_t>(x);
  MaskedSample(s, LoadLe32(s.file.data() + at), sample);
  return -1;
}

int32_t ReadBmpPixel24(const BmpPixelSource& s, int32_t x, int32_t row, BmpSample& sample) {
  const size_t at = RowStart(s, row, 24) + size_t{3} * static_cast<size_t>(x);
  sample.alpha = 0;
  sample.blue = s.file[at];
  sample.green = s.file[at + 1];
  sample.red = s.file[at + 2];
  return -1;
}

int32_t ReadBmpPixel32(const BmpPixelSource& s, int32_t x, int32_t row, BmpSample& sample) {
  const size_t at = RowStart(s, row, 32) + size_t{4} * static_cast<size_t>(x);
  sample.blue = s.file[at];
  sample.green = s.file[at + 1];
  sample.red = s.file[at + 2];
  // The one reader that takes alpha from the file; the others set it to 0.
  sample.alpha = s.file[at + 3];
  return -1;
}

void WritePixel1(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                 uint32_t) {
  // The value argument is ignored and the bit is set regardless, so a caller skips pixels of value
  // 0.
  rows[PalmRowStart(width, 1, alignBits, row) + static_cast<size_t>(x / 8)] |=
      static_cast<uint8_t>(0x80 >> (x % 8));
}

void WritePixel2(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                 uint32_t value) {
  // Column 5 is in byte 1, shifted up by 2 * (3 - 1) = 4. The value must be at most 3, or its
  // extra bits would be ORed into a neighbouring pixel.
  rows[PalmRowStart(width, 2, alignBits, row) + static_cast<size_t>(x / 4)] |=
      static_cast<uint8_t>(value << (2 * (3 - x % 4)));
}

void WritePixel4(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                 uint32_t value) {
  // At an odd column a value above 15 would spill into the pixel to its left.
  rows[PalmRowStart(width, 4, alignBits, row) + static_cast<size_t>(x / 2)] |=
      static_cast<uint8_t>(x % 2 == 0 ? value << 4 : value);
}

void WritePixel8(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                 uint32_t value) {
  // Assigned rather than ORed, so a pixel can be written again with another value.
  rows[PalmRowStart(width, 8, alignBits, row) + static_cast<size_t>(x)] =
      static_cast<uint8_t>(value);
}

void WritePixel16(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                  uint32_t value) {
  const size_t at = PalmRowStart(width, 16, alignBits, row) + size_t{2} * static_cast<size_t>(x);
  StoreBe16(rows.data() + at, value);
}

void WritePixel24(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                  uint32_t value) {
  const size_t at = PalmRowStart(width, 24, alignBits, row) + size_t{3} * static_cast<size_t>(x);
  StoreBe24(rows.data() + at, value);
}

void WritePixel32(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                  uint32_t value) {
  const size_t at = PalmRowStart(width, 32, alignBits, row) + size_t{4} * static_cast<size_t>(x);
  // Three bytes are stored at a step of four; the fourth is left untouched and is 0 because the
  // rows start zeroed.
  StoreBe24(rows.data() + at, value);
}

}  // namespace pictavo
