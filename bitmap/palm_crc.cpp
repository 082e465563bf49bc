/*
 * Runs a table-driven 16-bit CRC over a whole span, and offers a counted form that trims the span
 * first and hands it to the same loop.
 */
#include <algorithm>
#include <array>
#include <cstddef>

#include "bitmap/palm_format.h"

namespace pictavo {
namespace {

constexpr std::array<uint16_t, 256> BuildTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 8;
    for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1);
    table[i] = static_cast<uint16_t>(c);
  }
  return table;
}
constexpr std::array<uint16_t, 256> kTable = BuildTable();

}  // namespace

uint16_t PalmCrc16(uint16_t crc, std::span<const uint8_t> bytes) {
  uint32_t c = crc;
  for (uint8_t b : bytes) c = kTable[((c >> 8) ^ b) & 0xFF] ^ ((c << 8) & 0xFFFF);
  return static_cast<uint16_t>(c);
}

uint16_t Crc16(uint16_t crc, uint32_t count, std::span<const uint8_t> bytes) {
  // span::first must not be asked for more than the span holds, hence the clamp; a count of 65536
  // masks to 0 and returns crc unchanged.
  return PalmCrc16(crc, bytes.first(std::min<size_t>(count & 0xFFFF, bytes.size())));
}

}  // namespace pictavo
