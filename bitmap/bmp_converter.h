// Windows BMP input: fills a PalmBitmap of the requested kind from a BMP file in memory.
// Why a second BMP reader beside imaging's: the compiler takes exactly the BMP layouts it
// documents (bottom-up, no RLE, palette right after a 40-byte header) and refuses the rest,
// so each file it takes compiles to one known bitmap; imaging's reads every common BMP for
// display and preparing.
//
// Fields read (little-endian, offsets from the start of the file):
//   14  4  biSize          info-header size; locates the pixel array
//   18  4  biWidth         signed; above 0
//   22  4  biHeight        signed; above 0 (bottom-up rows only)
//   28  2  biBitCount      1, 4, 8, 15, 16, 24 or 32
//   30  4  biCompression   0, or 3 (bit-field masks, 12 bytes at the pixel array's start)
//   46  4  biClrUsed       palette entries (0: 2^bits up to 8 bits; above 256: none)
//   54  4n palette         blue, green, red, reserved
// The pixel array lies at 14 + biSize + 4 x colours (+ 12 with masks).
#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"
#include "bitmap/compiler.h"
#include "bitmap/palm_bitmap.h"

namespace pictavo {

// `bitmap` is cleared. Rejects, writing nothing, what it cannot read inside the file.
// Reads o.kind, o.withColorTable (kind '=' keeps the BMP's palette), o.transparency and
// o.density (72: the direct kinds carry directInfo).
Status ConvertBmp(PalmBitmap& bitmap, std::span<const uint8_t> file, const CompileOptions& o);

}  // namespace pictavo
