// Palm OS bitmap reader; the layouts it reads are in palm_format.h.
#include "bitmap/palm_decoder.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "base/byte_order.h"
#include "base/row_bytes.h"
#include "imaging/prepare/palm_palette.h"

namespace pictavo {
namespace {

// Reading goes in two steps: the parsers turn untrusted header bytes into a PalmBitmapInfo of
// checked offsets, and DecodePalmBitmap uses that record with the same buffer to produce pixels.
// Decoding first undoes the compression into plain rows of rowBytes each, then looks up or unpacks
// a colour for each pixel. The helpers count on the parser having kept the pixel data inside the
// bitmap's extent. Results are built in locals and handed over at the end, so a failed call leaves
// the caller's output as it was.
constexpr int kMaxChainLength = 64;

// The unpacking divides 8 by the depth or the depth by 8, so only these sizes give whole pixels
// per byte or whole bytes per pixel.
bool ValidPixelSize(int size) {
  switch (size) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

// The offset is that of the bitmap's header, not of the faulty byte, so a message tells which
// bitmap of a chain failed.
Status Fail(StatusKind kind, size_t offset, const std::string& what) {
  return Status::Fail(kind, "bitmap at byte " + std::to_string(offset) + ": " + what);
}
Status Fail(size_t offset, const std::string& what) {
  return Fail(StatusKind::kMalformed, offset, what);
}

// The compressed forms, each filling `rows` (total bytes, zeroed) from bytes[pos, end).
Status UndoScanline(std::span<const uint8_t> bytes, const PalmBitmapInfo& info, size_t pos,
                    size_t end, std::vector<uint8_t>& rows) {
  // Rows are cut into groups of eight bytes, each led by a flag byte whose highest bit stands for
  // the group's first byte. A set bit takes a new byte from the input, a clear one repeats the
  // byte above. Flags 0xA0 read new bytes for positions 0 and 2 and copy the other six.
  const size_t rowBytes = static_cast<size_t>(info.rowBytes);
  for (size_t y = 0; y < static_cast<size_t>(info.height); ++y) {
    uint8_t* row = rows.data() + y * rowBytes;
    const uint8_t* above = y > 0 ? row - rowBytes : nullptr;
    for (size_t x = 0; x < rowBytes; x += 8) {
      if (pos >= end) return Fail(info.offset, "compressed rows end early");
      const uint8_t flags = bytes[pos++];
      // The last group of a row may be short: with rowBytes 10 the second group covers two bytes
      // and its six low flag bits are ignored. The next row starts with a new flag byte.
      const size_t groupEnd = std::min(x + 8, rowBytes);
      for (size_t j = x; j < groupEnd; ++j) {
        if (flags & (0x80 >> (j - x))) {
          if (pos >= end) return Fail(info.offset, "compressed rows end early");
          row[j] = bytes[pos++];
        } else {
          // The row above is already complete because rows are filled top down; the first row is
          // treated as if a row of zeros stood above it.
          row[j] = above ? above[j] : 0;
        }
      }
    }
  }
  return Status::Ok();
}

// Reads pairs of count and value until the rows are full. Runs may cross row boundaries, as only
// the total is checked.
Status UndoRle(std::span<const uint8_t> bytes, const PalmBitmapInfo& info, size_t pos, size_t end,
               std::vector<uint8_t>& rows) {
  const size_t total = rows.size();
  size_t out = 0;
  while (out < total) {
    // pos moves by two only after this check, so it never passes end and the unsigned subtraction
    // cannot wrap. A count of 0 writes nothing but still uses up its pair, so the loop ends.
    if (end - pos < 2) return Fail(info.offset, "RLE data ends early");
    const size_t count = bytes[pos];
    const uint8_t value = bytes[pos + 1];
    pos += 2;
    if (count > total - out) return Fail(info.offset, "RLE run past the picture's end");
    std::fill_n(rows.begin() + static_cast<std::ptrdiff_t>(out), count, value);
    out += count;
  }
  return Status::Ok();
}

// 16-bit pictures pack whole pixels (`unit` 2), the others bytes.
Status UndoPackBits(std::span<const uint8_t> bytes, const PalmBitmapInfo& info, size_t pos,
                    size_t end, size_t unit, std::vector<uint8_t>& rows) {
  const size_t total = rows.size();
  size_t out = 0;
  while (out < total) {
    if (pos >= end) return Fail(info.offset, "PackBits data ends early");
    // The control byte is signed: 2 means three literal units follow, while 0xFD is -3 and repeats
    // the next unit four times.
    const int count = static_cast<int8_t>(bytes[pos++]);
    // -128 is a filler that produces nothing; skipping it here keeps it from being taken as a run
    // of 129.
    if (count == -128) continue;
    if (count >= 0) {
      // With unit 2 a count of 2 copies three pixels, which is six bytes; the checks below are
      // therefore made in bytes, not units.
      const size_t n = (static_cast<size_t>(count) + 1) * unit;
      if (n > end - pos) return Fail(info.offset, "PackBits data ends early");
      if (n > total - out) return Fail(info.offset, "PackBits run past the picture's end");
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), n,
                  rows.begin() + static_cast<std::ptrdiff_t>(out));
      pos += n;
      out += n;
    } else {
      const size_t repeats = static_cast<size_t>(1 - count);
      if (unit > end - pos) return Fail(info.offset, "PackBits data ends early");
      if (repeats * unit > total - out) {
        return Fail(info.offset, "PackBits run past the picture's end");
      }
      // Each repeat reads the same unit again, so pos moves past it once, after the loop.
      for (size_t r = 0; r < repeats; ++r) {
        for (size_t u = 0; u < unit; ++u) rows[out++] = bytes[pos + u];
      }
      pos += unit;
    }
  }
  return Status::Ok();
}

// The rows of the bitmap, undone from their compression, rowBytes x height bytes.
Status Decompress(std::span<const uint8_t> bytes, const PalmBitmapInfo& info,
                  std::vector<uint8_t>& rows) {
  const size_t total = static_cast<size_t>(info.rowBytes) * static_cast<size_t>(info.height);
  // The limit is this bitmap's own extent, not the buffer's end, so damaged rows cannot draw on
  // the next bitmap of the chain.
  const size_t end = info.offset + info.extent;
  size_t pos = info.pixelDataOffset;
  if (!info.compressed()) {
    if (total > end - pos) return Fail(info.offset, "pixel rows run past the end of the data");
    rows.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                bytes.begin() + static_cast<std::ptrdiff_t>(pos + total));
    return Status::Ok();
  }
  pos += info.version >= 3 ? 4 : 2;  // the size field; its value is only informative
  // Versions 0 and 1 have no compression type byte, so their compressed flag means scanline.
  const int type = info.version >= 2 ? info.compressionType : kPalmCompressionScanline;
  // The most each scheme can expand to from the bytes there are; rowBytes may be far
  // wider than the picture, so this, not the pixel count, bounds the rows' storage.
  const size_t available = end - pos;
  const size_t unit = info.BitsPerPixel() == 16 ? 2 : 1;
  // One flag byte can yield 8 scanline bytes and an RLE pair at most 255, so 10 RLE bytes give no
  // more than 1275. The PackBits figure is a loose upper limit, since a run of 128 units also
  // costs the unit itself.
  const uint64_t mostRows = type == kPalmCompressionScanline ? uint64_t{available} * 8
                            : type == kPalmCompressionRle    ? uint64_t{available} / 2 * 255
                                                             : uint64_t{available} * 128 * unit;
  if (total > mostRows) return Fail(info.offset, "compressed rows end early");
  switch (type) {
    case kPalmCompressionScanline:
      rows.assign(total, 0);
      return UndoScanline(bytes, info, pos, end, rows);
    case kPalmCompressionRle:
      rows.assign(total, 0);
      return UndoRle(bytes, info, pos, end, rows);
    case kPalmCompressionPackBits:
      rows.assign(total, 0);
      return UndoPackBits(bytes, info, pos, end, unit, rows);
    default:
      return Fail(StatusKind::kUnsupported, info.offset,
                  "unknown compression type " + std::to_string(type));
  }
}

}  // namespace

Status ParsePalmFrame(std::span<const uint8_t> bytes, PalmFrame& frame) {
  if (bytes.size() < kPalmFrameSize)
    return Status::Fail(StatusKind::kNotThisFormat, "too short for a length+CRC frame");
  // A CRC mismatch is not a failure here: both values are returned and crcMatches() tells them
  // apart. For a length of 70000 the CRC covers 4464 bytes. Bytes after the framed length are
  // accepted.
  PalmFrame f;
  f.length = LoadBe32(bytes.data());
  f.crc = LoadBe16(bytes.data() + 4);
  if (f.length > bytes.size() - kPalmFrameSize) {
    return Status::Fail(StatusKind::kNotThisFormat,
                        "frame length " + std::to_string(f.length) + " runs past the end");
  }
  // The writer's CRC covers only (length mod 65536) bytes; check what it covered.
  f.computedCrc = PalmCrc16(0, bytes.subspan(kPalmFrameSize, f.length % 65536u));
  frame = f;
  return Status::Ok();
}

Status ParsePalmBitmapHeader(std::span<const uint8_t> bytes, size_t offset, PalmBitmapInfo& info) {
  // The offset is compared first so that the subtraction cannot wrap.
  if (offset > bytes.size() || bytes.size() - offset < kPalmV2HeaderSize) {
    return Fail(offset, "too short for a bitmap header");
  }
  const uint8_t* h = bytes.data() + offset;
  PalmBitmapInfo b;
  b.offset = offset;
  b.width = LoadBe16(h);
  b.height = LoadBe16(h + 2);
  b.rowBytes = LoadBe16(h + 4);
  b.flags = LoadBe16(h + 6);
  // The version byte has the same place in each layout and decides how the bytes from 8 on are
  // read; in version 0 they are reserved.
  b.version = h[9];
  const size_t available = bytes.size() - offset;
  switch (b.version) {
    case 0:
      b.pixelSize = 1;
      b.headerSize = kPalmV2HeaderSize;
      break;
    case 1:
    case 2:
      b.pixelSize = h[8];
      b.headerSize = kPalmV2HeaderSize;
      // The field counts 4-byte units, so a stored 10 means the next header starts 40 bytes after
      // this one.
      b.nextOffset = uint32_t{LoadBe16(h + 10)} * 4;
      if (b.version == 2) {
        b.transparentIndex = h[12];
        b.compressionType = h[13];
      }
      break;
    case 3:
      // The check at the top only assured 16 bytes, and the fields below reach to byte 23.
      if (available < kPalmV3HeaderSize) return Fail(offset, "too short for a version-3 header");
      b.pixelSize = h[8];
      // A size above 24 is accepted, and whatever follows the known fields is skipped because the
      // colour table or rows are looked for after headerSize bytes.
      b.headerSize = h[10];
      b.pixelFormat = h[11];
      b.compressionType = h[13];
      b.density = LoadBe16(h + 14);
      b.transparentValue = LoadBe32(h + 16);
      b.nextOffset = LoadBe32(h + 20);
      if (static_cast<size_t>(b.headerSize) < kPalmV3HeaderSize) {
        return Fail(offset,
                    "version-3 header size " + std::to_string(b.headerSize) + " is below 24");
      }
      if (static_cast<size_t>(b.headerSize) > available) {
        return Fail(offset, "header size runs past the end");
      }
      break;
    default:
      return Fail(StatusKind::kNotThisFormat, offset,
                  "unknown bitmap version " + std::to_string(b.version));
  }
  // This must come before the pixel size check, which would refuse 255.
  if (b.version == 1 && b.pixelSize == kPalmSeparatorPixelSize) {
    // A family separator: the high-density bitmaps follow right after its 16 bytes.
    b.separator = true;
    // The separator's own next offset is replaced by its size, or by 0 when nothing follows it,
    // which ends the chain.
    b.nextOffset = available > kPalmV2HeaderSize ? kPalmV2HeaderSize : 0;
    b.extent = kPalmV2HeaderSize;
    b.pixelDataOffset = offset + kPalmV2HeaderSize;
    info = b;
    return Status::Ok();
  }
  if (b.pixelSize == 0) b.pixelSize = 1;  // older writers leave 0 for one-bit bitmaps
  if (!ValidPixelSize(b.pixelSize)) {
    return Fail(StatusKind::kUnsupported, offset,
                "unsupported pixel size " + std::to_string(b.pixelSize));
  }
  if (b.flags & kPalmFlagIndirect) {
    return Fail(StatusKind::kUnsupported, offset,
                "indirect bitmap: its pixels are not in the data");
  }
  if (b.nextOffset != 0) {
    // An offset inside the header is refused, which also keeps extent at least headerSize, so the
    // subtractions from extent below cannot wrap. An offset equal to the available bytes passes,
    // and the chain walk treats it as the end.
    if (b.nextOffset < static_cast<uint32_t>(b.headerSize) || b.nextOffset > available) {
      return Fail(offset,
                  "next-bitmap offset " + std::to_string(b.nextOffset) + " lies outside the data");
    }
    b.extent = b.nextOffset;
  } else {
    b.extent = available;
  }
  // The decoder indexes each row by x without further checks and relies on this. At 4 bits a width
  // of 10 needs 5 bytes; wider, padded rows are fine.
  if (b.rowBytes < RowBytesFor(b.width, b.BitsPerPixel(), 8)) {
    return Fail(offset, "rowBytes " + std::to_string(b.rowBytes) + " too small for width " +
                            std::to_string(b.width));
  }

  size_t pos = static_cast<size_t>(b.headerSize);  // relative to offset, within extent
  if (b.version >= 1 && b.hasColorTable()) {
    if (b.extent - pos < kPalmColorCountSize) {
      return Fail(offset, "colour table runs past the end");
    }
    const size_t count = LoadBe16(h + pos);
    // A full table of 256 entries takes 2 + 1024 bytes. The count is 16 bits wide, so the product
    // cannot overflow.
    if (count * kPalmColorEntrySize > b.extent - pos - kPalmColorCountSize) {
      return Fail(offset, "colour table runs past the end");
    }
    // A count of 0 is kept apart from the -1 of no table: the decoder then has an empty palette
    // and shows black instead of the default colours.
    b.colorTableEntries = static_cast<int>(count);
    pos += kPalmColorCountSize + count * kPalmColorEntrySize;
  }
  // Version 3 has no such block, as its pixel format and transparent value are in the header.
  if (b.version == 2 && b.directColor()) {
    if (b.extent - pos < kPalmDirectInfoSize) return Fail(offset, "direct info runs past the end");
    b.hasDirectInfo = true;
    pos += kPalmDirectInfoSize;
  }
  if (b.compressed()) {
    const int type = b.version >= 2 ? b.compressionType : kPalmCompressionScanline;
    if (type != kPalmCompressionScanline && type != kPalmCompressionRle &&
        type != kPalmCompressionPackBits) {
      return Fail(StatusKind::kUnsupported, offset,
                  "unknown compression type " + std::to_string(type));
    }
    const size_t field = b.version >= 3 ? 4 : 2;
    if (b.extent - pos < field) return Fail(offset, "compressed size field runs past the end");
    // Kept for the caller's information; the decoder bounds its reading by extent instead.
    b.compressedSize = field == 4 ? LoadBe32(h + pos) : LoadBe16(h + pos);
  }
  // For compressed bitmaps this is the position of the size field, which Decompress steps over.
  b.pixelDataOffset = offset + pos;
  info = b;
  return Status::Ok();
}

Status ParsePalmBitmapChain(std::span<const uint8_t> bytes, std::vector<PalmBitmapInfo>& chain) {
  // One bad header fails the whole chain, and the bitmaps found before it are not returned.
  std::vector<PalmBitmapInfo> found;
  size_t offset = 0;
  for (;;) {
    // Tested before parsing, so 64 bitmaps are accepted and a 65th is an error, not a silent cut.
    if (found.size() >= kMaxChainLength) {
      return Status::Fail(StatusKind::kTooLarge,
                          "more than " + std::to_string(kMaxChainLength) + " bitmaps in one chain");
    }
    PalmBitmapInfo info;
    if (Status s = ParsePalmBitmapHeader(bytes, offset, info); !s) return s;
    found.push_back(info);
    if (info.nextOffset == 0) break;
    offset += info.nextOffset;  // nextOffset >= 16 and within the data, so this advances
    if (offset >= bytes.size()) break;
  }
  chain = std::move(found);
  return Status::Ok();
}

Status DecodePalmBitmap(std::span<const uint8_t> bytes, const PalmBitmapInfo& info,
                        PalmPicture& picture) {
  if (info.separator)
    return Fail(StatusKind::kInvalidArgument, info.offset, "a family separator holds no pixels");
  // The parser accepts a width or height of 0, so such a bitmap can be listed in a chain but is
  // refused here.
  if (info.width <= 0 || info.height <= 0) return Fail(info.offset, "bitmap has no pixels");
  // Guards against a description made for another buffer. Row width and colour table length are
  // not checked again, so info should come unchanged from the parser run over these same bytes.
  if (info.offset > bytes.size() || info.extent > bytes.size() - info.offset ||
      info.pixelDataOffset < info.offset || info.pixelDataOffset > info.offset + info.extent) {
    return Fail(StatusKind::kInvalidArgument, info.offset,
                "bitmap description does not match the data");
  }
  const uint64_t pixels =
      uint64_t{static_cast<uint32_t>(info.width)} * static_cast<uint32_t>(info.height);
  // The limit is 67108864 pixels, so 8192 by 8192 still passes.
  if (pixels > kMaxPalmPixels)
    return Fail(StatusKind::kTooLarge, info.offset, "picture too large to decode");
  const int bits = info.BitsPerPixel();
  try {
    std::vector<uint8_t> rows;
    if (Status s = Decompress(bytes, info, rows); !s) return s;

    // Palette: the bitmap's own colour table, else the system's defaults.
    std::vector<Rgb> palette;
    if (bits <= 8) {
      if (info.colorTableEntries >= 0) {
        const uint8_t* table = bytes.data() + info.offset + info.headerSize + kPalmColorCountSize;
        palette.resize(static_cast<size_t>(info.colorTableEntries));
        for (size_t i = 0; i < palette.size(); ++i) {
          const uint8_t* entry = table + kPalmColorEntrySize * i;
          // Byte 0 of an entry is its stored index and is not used; the entry's position in the
          // table decides which pixel value it serves.
          palette[i] = Rgb{entry[1], entry[2], entry[3]};
        }
      } else if (bits == 8) {
        const auto& system = PalmSystemPalette();
        palette.assign(system.begin(), system.end());
      } else {
        for (int v = 0; v < (1 << bits); ++v) {
          const uint8_t g = PalmGreyLevel(v, bits);
          palette.push_back(Rgb{g, g, g});
        }
      }
    }

    PalmPicture out;
    out.width = info.width;
    out.height = info.height;
    out.rgb.resize(static_cast<size_t>(pixels));
    if (bits <= 8) out.index.resize(static_cast<size_t>(pixels));
    const bool lowFirst = info.version >= 3 && info.pixelFormat == 3;   // indexed, LE order
    const bool little565 = info.version >= 3 && info.pixelFormat == 2;  // 565, LE
    for (int y = 0; y < info.height; ++y) {
      const uint8_t* row =
          rows.data() + static_cast<size_t>(y) * static_cast<size_t>(info.rowBytes);
      const size_t base = static_cast<size_t>(y) * static_cast<size_t>(info.width);
      for (int x = 0; x < info.width; ++x) {
        Rgb c;
        if (bits <= 8) {
          const int perByte = 8 / bits;
          const int slot = x % perByte;
          // Normally the leftmost pixel sits in the high bits. At 4 bits, x = 3 is slot 1 of byte
          // 1 with shift 0, the low half; in low-first order the shift is 4, the high half.
          const int shift = lowFirst ? slot * bits : 8 - bits - slot * bits;
          const int v = (row[x / perByte] >> shift) & ((1 << bits) - 1);
          out.index[base + static_cast<size_t>(x)] = static_cast<uint8_t>(v);
          // A value beyond the table shows as black, as nothing defines it.
          c = static_cast<size_t>(v) < palette.size() ? palette[static_cast<size_t>(v)]
                                                      : Rgb{0, 0, 0};
        } else if (bits == 16) {
          const uint8_t* p = row + 2 * x;
          const unsigned v = little565 ? LoadLe16(p) : LoadBe16(p);
          const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
          // The top bits are repeated in the low ones so that the full range is reached: a red of
          // 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would leave white
          // at 248.
          c = Rgb{static_cast<uint8_t>((r << 3) | (r >> 2)),
                  static_cast<uint8_t>((g << 2) | (g >> 4)),
                  static_cast<uint8_t>((b << 3) | (b >> 2))};
        } else {
          // At 32 bits the step is four bytes and the fourth is ignored.
          const uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
          c = Rgb{p[0], p[1], p[2]};
        }
        out.rgb[base + static_cast<size_t>(x)] = c;
      }
    }
    picture = std::move(out);
  } catch (const std::bad_alloc&) {
    // Covers the rows, the palette and the picture alike, so a shortage of memory comes back as a
    // status and not as an exception.
    return Fail(StatusKind::kOutOfMemory, info.offset, "out of memory");
  }
  return Status::Ok();
}

Status PalmPictureToImage(const PalmPicture& picture, Image& image) {
  Image out;
  if (Status s = out.Create(picture.width, picture.height, 24); !s) return s;
  for (int y = 0; y < picture.height; ++y) {
    // Image rows run bottom-up, so in a picture of height 10 the top row 0 goes to row 9.
    uint8_t* row = out.Row(picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      const Rgb c = picture.At(x, y);
      // The 24-bit image stores blue first, the reverse of the order in Palm direct-colour pixels.
      row[3 * x] = c.blue;
      row[3 * x + 1] = c.green;
      row[3 * x + 2] = c.red;
    }
  }
  image = std::move(out);
  return Status::Ok();
}

}  // namespace pictavo
