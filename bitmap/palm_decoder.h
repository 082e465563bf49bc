// A reader of Palm OS bitmaps: headers of versions 0 to 3, chains of bitmaps joined by
// their next offsets, colour tables, direct-colour info, scanline / RLE / PackBits
// compression, and the 6-byte length+CRC frame the compiler can put in front. Every
// offset and length is checked against the buffer before it is used: the bytes may come
// from anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/status.h"
#include "bitmap/palm_format.h"
#include "imaging/image.h"

namespace pictavo {

// A decoded picture larger than this is refused: a header can claim 65535x65535 while its
// compressed data is only a few bytes.
constexpr uint64_t kMaxPalmPixels = uint64_t{1} << 26;

struct PalmBitmapInfo {
  size_t offset = 0;  // where the header starts in the buffer
  size_t extent = 0;  // bytes from offset to the next bitmap or the buffer's end
  int version = 0;
  int headerSize = 0;  // 16 for versions 0-2, the size byte (24) for version 3
  int width = 0;
  int height = 0;
  int rowBytes = 0;
  uint16_t flags = 0;
  int pixelSize = 0;              // as stored; version 0 stores none and means 1
  int pixelFormat = 0;            // version 3 only
  int density = 72;               // version 3 only; 72 for older versions
  int compressionType = 0;        // as stored (versions 2 and 3)
  int transparentIndex = 0;       // versions 2 (and 1) transparent index byte
  uint32_t transparentValue = 0;  // version 3
  uint32_t nextOffset = 0;        // bytes from this header to the next bitmap, 0 = last
  int colorTableEntries = -1;     // -1 when there is no colour table
  bool hasDirectInfo = false;     // version 2 direct colour: 8 bytes after the colour table
  uint32_t compressedSize = 0;    // the size field in front of compressed rows
  size_t pixelDataOffset = 0;     // where the rows (or the size field) begin
  bool separator = false;         // a pixel size 255 family separator

  bool compressed() const { return (flags & kPalmFlagCompressed) != 0; }
  bool hasColorTable() const { return (flags & kPalmFlagHasColorTable) != 0; }
  bool hasTransparency() const { return (flags & kPalmFlagHasTransparency) != 0; }
  bool directColor() const { return (flags & kPalmFlagDirectColor) != 0; }
  int BitsPerPixel() const { return version == 0 ? 1 : pixelSize; }
};

// A decoded bitmap, rows top first. `index` holds the pixel values of palette bitmaps
// (pixel size 8 or less) and is empty for direct colour.
struct PalmPicture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> rgb;
  std::vector<uint8_t> index;
  Rgb At(int x, int y) const {
    return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Reads the header (and colour-table / direct-info extent) of the bitmap at `offset`.
Status ParsePalmBitmapHeader(std::span<const uint8_t> bytes, size_t offset, PalmBitmapInfo& info);

// Reads the bitmap at the start of `bytes` and every bitmap its next offsets lead to.
// Separators are listed too. A next offset that leaves the buffer or points backwards is
// an error; at most 64 bitmaps are followed.
Status ParsePalmBitmapChain(std::span<const uint8_t> bytes, std::vector<PalmBitmapInfo>& chain);

// Decodes one bitmap found by the parsers. Palette pixels go through the bitmap's colour
// table or, without one, the Palm system palette (8 bits) or the grey ramps of
// palm_format.h (1, 2, 4 bits). 16-bit pixels
// are RGB 565 (high byte first unless the pixel format says little-endian), 24-bit pixels
// red, green, blue, 32-bit pixels red, green, blue and one unused byte.
Status DecodePalmBitmap(std::span<const uint8_t> bytes, const PalmBitmapInfo& info,
                        PalmPicture& picture);

// The frame the compiler can put in front of a bitmap (see palm_format.h).
struct PalmFrame {
  uint32_t length = 0;
  uint16_t crc = 0;
  uint16_t computedCrc = 0;
  bool crcMatches() const { return crc == computedCrc; }
};
Status ParsePalmFrame(std::span<const uint8_t> bytes, PalmFrame& frame);

// An Image of 24 bits per pixel holding the picture (rows turned bottom-up).
Status PalmPictureToImage(const PalmPicture& picture, Image& image);

}  // namespace pictavo
