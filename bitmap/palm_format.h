// The facts of the Palm OS bitmap format, shared by the compiler (the writer) and the
// reader. All numbers are big-endian. Offsets from the bitmap's start:
//
//   all versions   0  2  width          v1, v2   8  1  pixelSize
//                  2  2  height                  9  1  version
//                  4  2  rowBytes                10 2  nextDepthOffset (4-byte units)
//                  6  2  flags                   12 1  transparentIndex (v2)
//   v0             8  8  reserved (1 bit/pixel)  13 1  compressionType (v2, 0: scanline)
//                                                14 2  reserved
//   v3             8  1  pixelSize    12 1  reserved          16 4  transparentValue
//                  9  1  version (3)  13 1  compressionType   20 4  nextBitmapOffset (bytes)
//                  10 1  size (24)    14 2  density
//                  11 1  pixelFormat (0: up to 8 bits, 1: 565)
//
// After the header: an optional colour table (16-bit count, then {index, r, g, b} per
// entry), for version 2 direct colour the 8-byte direct info, then the rows; compressed
// rows start with a size field of 2 bytes (versions 0-2) or 4 bytes (version 3).
//
// The compiler can put a frame in front of a bitmap: a 32-bit byte count of what follows,
// then the CRC-16 of the first (count mod 65536) of those bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pictavo {

// Header flag bits, as stored (bit 15 first).
constexpr uint16_t kPalmFlagCompressed = 0x8000;
constexpr uint16_t kPalmFlagHasColorTable = 0x4000;
constexpr uint16_t kPalmFlagHasTransparency = 0x2000;
constexpr uint16_t kPalmFlagIndirect = 0x1000;
constexpr uint16_t kPalmFlagForScreen = 0x0800;
constexpr uint16_t kPalmFlagDirectColor = 0x0400;
constexpr uint16_t kPalmFlagIndirectColorTable = 0x0200;
constexpr uint16_t kPalmFlagNoDither = 0x0100;

// Compression types of the header's compressionType byte.
constexpr int kPalmCompressionScanline = 0;
constexpr int kPalmCompressionRle = 1;
constexpr int kPalmCompressionPackBits = 2;
constexpr int kPalmCompressionNone = 0xFF;

constexpr size_t kPalmV2HeaderSize = 16;  // versions 0 to 2
constexpr size_t kPalmV3HeaderSize = 24;  // the smallest size byte of version 3
// The colour table: a 16-bit count, then four bytes per entry; the compiler writes all 256.
constexpr size_t kPalmColorCountSize = 2;
constexpr size_t kPalmColorEntrySize = 4;
constexpr size_t kPalmColorTableSize = kPalmColorCountSize + 256 * kPalmColorEntrySize;
// Version-2 direct colour: red, green and blue bit counts, a reserved byte, then the
// transparent colour as reserved, red, green, blue.
constexpr size_t kPalmDirectInfoSize = 8;
constexpr size_t kPalmFrameSize = 6;

// The density of the older headers; any other density takes a version-3 header.
constexpr int32_t kDensityLow = 72;

// A bitmap's pixel size of 255 marks the 16-byte separator in front of high-density
// bitmaps of a family; it holds no pixels.
constexpr int kPalmSeparatorPixelSize = 255;

// The grey levels of the 1-, 2- and 4-bit bitmaps without a colour table, index 0 white:
// what the compiler matches against and what the reader shows.
constexpr std::array<uint8_t, 2> kPalmGrey1 = {255, 0};
constexpr std::array<uint8_t, 4> kPalmGrey2 = {255, 192, 128, 0};
constexpr std::array<uint8_t, 16> kPalmGrey4 = [] {
  std::array<uint8_t, 16> ramp{};
  for (int i = 0; i < 16; ++i) ramp[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - 17 * i);
  return ramp;
}();
// The level of `value` in the ramp of `bits` (1, 2 or 4); higher bits are ignored.
constexpr uint8_t PalmGreyLevel(int value, int bits) {
  if (bits == 1) return kPalmGrey1[static_cast<size_t>(value & 1)];
  if (bits == 2) return kPalmGrey2[static_cast<size_t>(value & 3)];
  return kPalmGrey4[static_cast<size_t>(value & 15)];
}

// CRC-16 of the CCITT polynomial 0x1021, most significant bit first, no final XOR: the
// XMODEM CRC when started at 0, as the frame does. Continues `crc` over `bytes`.
uint16_t PalmCrc16(uint16_t crc, std::span<const uint8_t> bytes);

// The frame's CRC: continues `crc` over the first (count modulo 65536) bytes of `bytes`
// (the count is a 16-bit quantity, so longer blocks are covered only in part). Reads no
// further than `bytes` holds.
uint16_t Crc16(uint16_t crc, uint32_t count, std::span<const uint8_t> bytes);

}  // namespace pictavo
