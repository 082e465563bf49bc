// Headers are written by walking a record of 32-bit fields (slots) as a short layout
// picture directs. Items: an optional 'z', a letter, an optional decimal count (absent or
// 0 means 1); commas are skipped wherever they stand.
//   b  count bytes, each the low 8 bits of the next slot     (z: zero bytes, no slot)
//   w  count 16-bit words, high byte first                   (z: zero words, no slot)
//   l  count 32-bit values, most significant byte first      (z: zeros, no slot)
//   p  stores the current slot in *outValue and consumes it (not with z), then writes
//      count zero 32-bit values
//   s  skips count slots
//   t  shifts the bit accumulator left by count and ORs the next slot (nothing with z);
//      8 accumulated bits are written as a byte
//   u  the same for 16-bit words
// Any other letter does nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "bitmap/output_sink.h"

namespace pictavo {

// Version-2 header (16 bytes), walks the first sixteen PalmBitmap fields.
constexpr std::string_view kV2HeaderPicture = "w,w,w,uuuuuuuuzu8,b,b,w,b,b,zw";
// Version-3 header (24 bytes), walks V3HeaderSlots.
constexpr std::string_view kV3HeaderPicture = "w,w,w,uuuuuuuuzu8,b,b,b,b,zb,b,w,l,l";

// Returns the number of bytes the picture accounts for. With `sink` null nothing is
// written (counting only). Slots past the end of `record` read as 0.
uint32_t EmitPicture(std::span<const int32_t> record, std::string_view picture, int32_t* outValue,
                     OutputSink* sink);

}  // namespace pictavo
