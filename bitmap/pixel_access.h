// Reading one sample from a Windows BMP pixel array and storing one pixel value into a
// PalmBitmap's rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pictavo {

// Where a BMP's samples are. The caller has checked that every row of `width` samples lies
// inside `file`; palette entries are read four bytes each (blue, green, red, reserved)
// 40 bytes past the info header, and an entry lying outside the file reads as black.
struct BmpPixelSource {
  std::span<const uint8_t> file;
  size_t infoHeader = 14;
  size_t pixels = 0;  // start of the pixel array
  int32_t width = 0;
  int32_t alignBits = 32;
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue: for the masked readers
};

struct BmpSample {
  int32_t alpha = 0;
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
};

// 16- and 32-bit pixels by the source's bit-field masks, each channel widened to 8 bits as
// the picture decoder widens it.
int32_t ReadBmpPixelMasked16(const BmpPixelSource& s, int32_t x, int32_t row, BmpSample& sample);
int32_t ReadBmpPixelMasked32(const BmpPixelSource& s, int32_t x, int32_t row, BmpSample& sample);

// The colour of palette entry `index` (black when the entry lies outside the file).
void ReadBmpPaletteEntry(const BmpPixelSource& source, uint32_t index, BmpSample& sample);

// Reads the sample at column x of storage row `row` (counted from the array's start).
// Indexed readers return the palette index; direct readers return -1.
using BmpPixelReader = int32_t (*)(const BmpPixelSource& source, int32_t x, int32_t row,
                                   BmpSample& sample);

int32_t ReadBmpPixel1(const BmpPixelSource& source, int32_t x, int32_t row, BmpSample& sample);
int32_t ReadBmpPixel4(const BmpPixelSource& source, int32_t x, int32_t row, BmpSample& sample);
int32_t ReadBmpPixel8(const BmpPixelSource& source, int32_t x, int32_t row, BmpSample& sample);
int32_t ReadBmpPixel555(const BmpPixelSource& source, int32_t x, int32_t row, BmpSample& sample);
int32_t ReadBmpPixel565(const BmpPixelSource& source, int32_t x, int32_t row, BmpSample& sample);
int32_t ReadBmpPixel24(const BmpPixelSource& source, int32_t x, int32_t row, BmpSample& sample);
int32_t ReadBmpPixel32(const BmpPixelSource& source, int32_t x, int32_t row, BmpSample& sample);

// Stores `value` at pixel x of row `row` of `rows` (the pixel rows, past any prefix), whose
// rows are RowBytesFor(width, bits, alignBits) long. Combines by OR with what is there
// (rows start zeroed) except where a whole byte is stored.
using PixelWriter = void (*)(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x,
                             int32_t row, uint32_t value);

void WritePixel1(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                 uint32_t value);  // sets the bit; called for value 1 only
void WritePixel2(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                 uint32_t value);
void WritePixel4(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                 uint32_t value);
void WritePixel8(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                 uint32_t value);
void WritePixel16(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                  uint32_t value);  // high byte first
void WritePixel24(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                  uint32_t value);  // red, green, blue
void WritePixel32(std::span<uint8_t> rows, int32_t width, int32_t alignBits, int32_t x, int32_t row,
                  uint32_t value);  // red, green, blue, then 0

}  // namespace pictavo
