/*
 * Turns a record of 32-bit slots into header bytes by interpreting the picture in one
 * left-to-right pass. Each item is parsed into a zero flag, a letter and a count, and the switch
 * then moves the slot cursor, the byte total and, for bit fields, the accumulator. The total is
 * kept apart from the sink, so a null sink yields the same result as a real one.
 */
#include "bitmap/emit_picture.h"

#include <cctype>
#include <cstddef>

namespace pictavo {

uint32_t EmitPicture(std::span<const int32_t> record, std::string_view picture, int32_t* outValue,
                     OutputSink* sink) {
  size_t slot = 0;
  auto nextSlot = [&]() -> uint32_t {
    const uint32_t v = slot < record.size() ? static_cast<uint32_t>(record[slot]) : 0;
    ++slot;
    return v;
  };
  uint32_t bytes = 0;
  uint32_t accumulator = 0;
  uint32_t bits = 0;

  size_t i = 0;
  while (i < picture.size()) {
    if (picture[i] == ',') {
      ++i;
      continue;
    }
    bool zero = false;
    if (picture[i] == 'z') {
      zero = true;
      ++i;
      while (i < picture.size() && picture[i] == ',') ++i;
      if (i >= picture.size()) break;
    }
    const char letter = picture[i++];
    uint32_t count = 0;
    while (i < picture.size() && std::isdigit(static_cast<unsigned char>(picture[i]))) {
      count = count * 10 + static_cast<uint32_t>(picture[i] - '0');
      ++i;
    }
    if (count == 0) count = 1;

    switch (letter) {
      case 'b':
        for (uint32_t k = 0; k < count; ++k) {
          const uint32_t v = zero ? 0 : nextSlot();
          if (sink) sink->WriteByte(v);
          bytes += 1;
        }
        break;
      case 'w':
        for (uint32_t k = 0; k < count; ++k) {
          const uint32_t v = zero ? 0 : nextSlot();
          if (sink) sink->WriteWord(v);
          bytes += 2;
        }
        break;
      case 'l':
        for (uint32_t k = 0; k < count; ++k) {
          const uint32_t v = zero ? 0 : nextSlot();
          if (sink) sink->WriteLong(v);
          bytes += 4;
        }
        break;
      case 'p': {
        // A slot past the end of the record leaves *outValue as the caller set it.
        if (outValue && slot < record.size()) *outValue = record[slot];
        if (!zero) ++slot;
        for (uint32_t k = 0; k < count; ++k) {
          if (sink) sink->WriteLong(0);
          bytes += 4;
        }
        break;
      }
      case 's':
        slot += count;
        break;
      case 't':
      case 'u': {
        const uint32_t v = zero ? 0 : nextSlot();
        // Shifting a 32-bit value by 32 or more is undefined, hence the guard. In kV2HeaderPicture
        // the first u brings in compressed; seven more one-bit shifts and the final zu8 move a 1
        // there up to 0x8000, and the sixteenth bit triggers the write.
        accumulator = (count >= 32 ? 0 : accumulator << count) | v;
        bits += count;
        if (letter == 't' && bits >= 8) {
          if (sink) sink->WriteByte(accumulator);
          bytes += 1;
          accumulator = bits = 0;
        } else if (letter == 'u' && bits >= 16) {
          if (sink) sink->WriteWord(accumulator);
          bytes += 2;
          accumulator = bits = 0;
        }
        break;
      }
      default:
        break;
    }
  }
  return bytes;
}

}  // namespace pictavo
