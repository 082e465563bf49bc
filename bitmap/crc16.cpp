/*
 * Computes a 16-bit CRC one byte at a time from a 256-entry table built at compile time.
 */
#include "bitmap/crc16.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace pictavo {
namespace {

constexpr std::array<uint16_t, 256> BuildTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 8;
    // Bits pushed above bit 15 are seen by neither this test nor the final cast: for i = 1, c ends
    // as 0x11021 and is stored as 0x1021.
    for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1);
    table[i] = static_cast<uint16_t>(c);
  }
  return table;
}
constexpr std::array<uint16_t, 256> kTable = BuildTable();

}  // namespace

uint16_t Crc16(uint16_t crc, uint32_t count, std::span<const uint8_t> bytes) {
  const size_t n = std::min<size_t>(count & 0xFFFF, bytes.size());
  uint32_t c = crc;
  for (size_t i = 0; i < n; ++i) {
    c = kTable[((c >> 8) ^ bytes[i]) & 0xFF] ^ ((c << 8) & 0xFFFF);
  }
  return static_cast<uint16_t>(c);
}

}  // namespace pictavo
