// CRC-16 of the CCITT polynomial 0x1021, most significant bit first, no final XOR: the
// XMODEM CRC when started at 0, as the length+CRC frame does.
#pragma once

#include <cstdint>
#include <span>

namespace pictavo {

// Continues `crc` over the first (count modulo 65536) bytes of `bytes`: the count is a
// 16-bit quantity, so longer blocks are covered only in part. Reads no further than
// `bytes` holds.
uint16_t Crc16(uint16_t crc, uint32_t count, std::span<const uint8_t> bytes);

}  // namespace pictavo
