// Windows BMP decoder. All numbers little-endian.
// Why a second BMP reader beside the compiler's (bitmap/bmp_converter.h): this one reads every
// common BMP for display and preparing; that one takes only the layouts it documents, so each
// file it takes compiles to one known bitmap.
//
// File header (optional; without it the bytes start with the info header)
//   0  2  "BM"
//   2  4  file size (not trusted)
//   6  4  reserved
//  10  4  offset of pixel data from the start of the file
// Core header (12 bytes)                 Info header (40 bytes; V2 52, V3 56, V4 108, V5 124)
//   0  4  header size = 12                 0  4  header size
//   4  2  width                            4  4  width (signed, > 0)
//   6  2  height (rows bottom-up)          8  4  height (negative: rows top-down)
//   8  2  planes                          12  2  planes
//  10  2  bits per pixel (1/4/8/24)       14  2  bits per pixel (1/4/8/16/24/32)
//  palette: 3 bytes B,G,R per entry       16  4  compression: 0 none, 1 RLE8, 2 RLE4,
//                                                3 bit fields, 6 bit fields with alpha
//                                         20  4  image size
//                                         24  8  pixels per metre, x and y
//                                         32  4  colours used (0: 1 << bits)
//                                         36  4  important colours
//                                         40 12  red, green, blue masks (V2 and later;
//                                                for a 40-byte header they follow it)
//                                         palette: 4 bytes B,G,R,0 per entry
// Pixel rows are padded to 4 bytes. RLE data are pairs: (count, value) runs, or 0 then
// 0 end of row, 1 end of picture, 2 dx dy delta, n >= 3 literal pixels padded to 2 bytes.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/file_util.h"
#include "imaging/decode/decoders.h"

namespace pictavo {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

enum Compression : uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6,
};

struct BmpHeader {
  int64_t width = 0;
  int64_t height = 0;  // always positive here
  bool topDown = false;
  int bits = 0;
  uint32_t compression = kRgb;
  uint32_t masks[3] = {0, 0, 0};
  int64_t ppmX = 0, ppmY = 0;
  size_t paletteOffset = 0;  // from the start of the bytes
  size_t paletteEntries = 0;
  size_t paletteEntrySize = 4;
  size_t pixelOffset = 0;
  uint32_t unusedColours = 0;  // a colour table that 16/24/32-bit files may carry
};

// Everything before the pixel data lies in a file's first bytes: the largest header, its
// masks and a full palette.
constexpr size_t kHeadBytes = 2048;

// Reads and checks everything before the pixel data. Nothing else reads header bytes.
// `b` is the file's first min(size, kHeadBytes) bytes; `size` is the whole file's.
Status ReadBmpHeader(std::span<const uint8_t> b, uint64_t fileSize, BmpHeader& h) {
  const auto size = static_cast<size_t>(fileSize);
  size_t base = 0;
  bool hasFileHeader = false;
  if (size >= 2 && b[0] == 'B' && b[1] == 'M') {
    if (size < kFileHeaderSize + 4)
      return Status::Fail(StatusKind::kMalformed, "truncated BMP header");
    hasFileHeader = true;
    base = kFileHeaderSize;
  }
  if (size < base + 4) return Status::Fail(StatusKind::kNotThisFormat, "not a BMP");
  const uint32_t headerSize = LoadLe32(&b[base]);
  const bool core = headerSize == kCoreHeaderSize;
  if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124) {
    // Behind "BM" it is a BMP of a kind this reader does not take: said so, not "no picture".
    if (!hasFileHeader) return Status::Fail(StatusKind::kNotThisFormat, "not a BMP");
    if (headerSize == 16 || headerSize == 64)
      return Status::Fail(
          StatusKind::kUnsupported,
          "OS/2 2.x BMP (a " + std::to_string(headerSize) + "-byte info header) is not supported");
    return Status::Fail(
        StatusKind::kUnsupported,
        "BMP info header of " + std::to_string(headerSize) + " bytes is not supported");
  }
  if (size - base < headerSize) return Status::Fail(StatusKind::kMalformed, "truncated BMP header");
  const uint8_t* p = &b[base];

  int planes = 0;
  if (core) {
    h.width = LoadLe16(p + 4);
    h.height = LoadLe16(p + 6);
    planes = LoadLe16(p + 8);
    h.bits = LoadLe16(p + 10);
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24)
      return Status::Fail(StatusKind::kUnsupported, "unsupported BMP depth");
    h.paletteEntrySize = 3;
  } else {
    const auto w = static_cast<int32_t>(LoadLe32(p + 4));
    const auto ht = static_cast<int32_t>(LoadLe32(p + 8));
    planes = LoadLe16(p + 12);
    h.bits = LoadLe16(p + 14);
    h.compression = LoadLe32(p + 16);
    h.ppmX = static_cast<int32_t>(LoadLe32(p + 24));
    h.ppmY = static_cast<int32_t>(LoadLe32(p + 28));
    h.width = w;
    h.topDown = ht < 0;
    h.height = h.topDown ? -static_cast<int64_t>(ht) : ht;
    const uint32_t coloursUsed = LoadLe32(p + 32);
    if (h.bits <= 8) {
      if (coloursUsed > (1u << h.bits) || coloursUsed == 0)
        h.paletteEntries = size_t{1} << h.bits;
      else
        h.paletteEntries = coloursUsed;
    } else {
      h.unusedColours = coloursUsed;
    }
  }
  if (planes != 1) return Status::Fail(StatusKind::kMalformed, "bad BMP planes");
  if (h.width < 1 || h.height < 1) return Status::Fail(StatusKind::kMalformed, "bad BMP size");
  if (core && h.bits <= 8) h.paletteEntries = size_t{1} << h.bits;

  // Depth and compression must agree.
  switch (h.compression) {
    case kRgb:
      if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
        return Status::Fail(StatusKind::kUnsupported, "unsupported BMP depth");
      break;
    case kRle8:
      if (h.bits != 8 || h.topDown)
        return Status::Fail(StatusKind::kMalformed, "bad BMP RLE8 layout");
      break;
    case kRle4:
      if (h.bits != 4 || h.topDown)
        return Status::Fail(StatusKind::kMalformed, "bad BMP RLE4 layout");
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (h.bits != 16 && h.bits != 32)
        return Status::Fail(StatusKind::kMalformed, "bad BMP bit-field layout");
      break;
    default:
      return Status::Fail(StatusKind::kUnsupported, "unsupported BMP compression");
  }

  size_t afterHeader = base + headerSize;
  if (h.bits == 16) {
    h.masks[0] = 0x7C00;  // 5-5-5 unless the file says otherwise
    h.masks[1] = 0x03E0;
    h.masks[2] = 0x001F;
  } else if (h.bits == 32) {
    h.masks[0] = 0x00FF0000;
    h.masks[1] = 0x0000FF00;
    h.masks[2] = 0x000000FF;
  }
  if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
    const uint8_t* m = p + kInfoHeaderSize;
    if (headerSize == kInfoHeaderSize) {
      // A plain info header keeps its masks right after it (and a fourth, alpha, for 6).
      const size_t maskBytes = h.compression == kAlphaBitFields ? 16 : 12;
      if (size - afterHeader < maskBytes)
        return Status::Fail(StatusKind::kMalformed, "truncated BMP masks");
      m = &b[afterHeader];
      afterHeader += maskBytes;
    }
    for (int i = 0; i < 3; ++i) h.masks[i] = LoadLe32(m + 4 * i);
  }

  h.paletteOffset = afterHeader;
  if (h.paletteEntries > 0) {
    // Entries the file has no room for stay black.
    const size_t room = (size - afterHeader) / h.paletteEntrySize;
    if (room < h.paletteEntries) h.paletteEntries = room;
  }
  const size_t paletteEnd = afterHeader + h.paletteEntries * h.paletteEntrySize;
  if (hasFileHeader) {
    const uint32_t offset = LoadLe32(&b[10]);
    if (offset < afterHeader || offset > size)
      return Status::Fail(StatusKind::kMalformed, "bad BMP pixel offset");
    // A palette that runs into the pixels is cut where they start.
    if (offset < paletteEnd) h.paletteEntries = (offset - afterHeader) / h.paletteEntrySize;
    h.pixelOffset = offset;
  } else {
    // Without a file header the pixels follow the colour table, even one they do not use.
    const uint64_t skip = uint64_t{h.unusedColours} * h.paletteEntrySize;
    if (size - paletteEnd < skip)
      return Status::Fail(StatusKind::kMalformed, "truncated BMP colour table");
    h.pixelOffset = paletteEnd + static_cast<size_t>(skip);
  }
  return Status::Ok();
}

// A channel of `width` bits widened to 8 by repeating its bits ((c << 3) | (c >> 2) for
// five bits); wider channels keep their top 8 bits.
uint8_t WidenChannel(uint32_t value, int width) {
  if (width <= 0) return 0;
  if (width >= 8) return static_cast<uint8_t>(value >> (width - 8));
  uint32_t out = 0;
  for (int pos = 8 - width; pos > -width; pos -= width)
    out |= pos >= 0 ? (value << pos) : (value >> -pos);
  return static_cast<uint8_t>(out);
}

struct MaskChannel {
  uint32_t mask = 0;
  int shift = 0;
  int width = 0;
  explicit MaskChannel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    width = static_cast<int>(std::bit_width(m >> shift));
  }
  uint8_t Get(uint32_t pixel) const { return WidenChannel((pixel & mask) >> shift, width); }
};

// One row of 16- or 32-bit pixels to blue, green, red.
void BitFieldsRow(const BmpHeader& h, const MaskChannel& red, const MaskChannel& green,
                  const MaskChannel& blue, const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, d += 3) {
    uint32_t v;
    if (h.bits == 16) {
      v = LoadLe16(s);
      s += 2;
    } else {
      v = LoadLe32(s);
      s += 4;
    }
    d[0] = blue.Get(v);
    d[1] = green.Get(v);
    d[2] = red.Get(v);
  }
}

// Uncompressed pixels are all in memory and checked: rows go to the sink from the top in
// either stored order, and none after the plan's last is touched.
bool EmitBmpRows(const BmpHeader& h, const uint8_t* src, size_t srcStride, RowSink& sink,
                 const RowPlan& plan) {
  const MaskChannel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
  const int height = static_cast<int>(h.height);
  const int width = static_cast<int>(h.width);
  const int depth = h.bits <= 8 ? h.bits : 24;
  const size_t rowBytes = Image::StrideFor(width, depth);
  for (int y = plan.firstRow; y < plan.endRow; ++y) {
    const uint8_t* s = src + static_cast<size_t>(h.topDown ? y : height - 1 - y) * srcStride;
    if (h.bits <= 8 || h.bits == 24) {
      std::memcpy(sink.RowBuffer(y), s, rowBytes);
    } else {
      BitFieldsRow(h, red, green, blue, s, sink.RowBuffer(y), width);
    }
    if (!sink.RowDone(y)) return false;
  }
  return true;
}

// Runs are stopped at the picture's right edge; data past a row's end or past the last
// row are dropped; pixels that deltas and early row ends skip stay index 0. Data that
// end before the picture is complete make the file truncated.
Status DecodeRle(const BmpHeader& h, std::span<const uint8_t> data, Image& img) {
  const bool four = h.compression == kRle4;
  const int64_t w = img.width(), ht = img.height();
  int64_t x = 0, y = 0;
  size_t i = 0;
  auto put = [&](int index) {
    if (x < w && y < ht) img.SetPixelIndex(static_cast<int>(x), static_cast<int>(y), index);
    ++x;
  };
  while (y < ht) {
    if (data.size() - i < 2) return Status::Fail(StatusKind::kMalformed, "truncated BMP RLE data");
    const uint8_t count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      const int64_t n = std::min<int64_t>(count, std::max<int64_t>(w - x, 0));
      for (int64_t k = 0; k < n; ++k) put(four ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
      x += count - n;
      continue;
    }
    switch (value) {
      case 0:  // end of row
        x = 0;
        ++y;
        break;
      case 1:  // end of picture
        y = ht;
        break;
      case 2: {  // delta
        if (data.size() - i < 2)
          return Status::Fail(StatusKind::kMalformed, "truncated BMP RLE data");
        x += data[i];
        y += data[i + 1];
        i += 2;
        break;
      }
      default: {  // literal pixels, padded to a 16-bit boundary
        const size_t bytes = four ? (value + 1u) / 2u : value;
        const size_t padded = (bytes + 1) & ~size_t{1};
        if (data.size() - i < bytes)
          return Status::Fail(StatusKind::kMalformed, "truncated BMP RLE data");
        for (int k = 0; k < value && x < w; ++k) {
          const uint8_t byte = data[i + static_cast<size_t>(four ? k / 2 : k)];
          put(four ? ((k & 1) ? (byte & 0x0F) : (byte >> 4)) : byte);
        }
        i += std::min(padded, data.size() - i);
        break;
      }
    }
  }
  return Status::Ok();
}

// What the picture is, as the sink gets it: 16- and 32-bit pixels become 24-bit ones.
Status BmpPictureHeader(std::span<const uint8_t> bytes, const BmpHeader& h, PictureHeader& header) {
  header.width = static_cast<int>(h.width);
  header.height = static_cast<int>(h.height);
  header.bitsPerPixel = h.bits <= 8 ? h.bits : 24;
  try {
    header.palette.assign(static_cast<size_t>(Image::PaletteSizeFor(header.bitsPerPixel)),
                          PaletteEntry{});
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  // Entries the file has no room for stay black.
  for (size_t i = 0; i < h.paletteEntries && i < header.palette.size(); ++i) {
    const uint8_t* e = &bytes[h.paletteOffset + i * h.paletteEntrySize];
    header.palette[i] = PaletteEntry{e[0], e[1], e[2], 0};
  }
  header.dpiX = DpiFromPixelsPerMetre(h.ppmX);
  header.dpiY = DpiFromPixelsPerMetre(h.ppmY);
  return Status::Ok();
}

// Reads `length` bytes at `at` in full; false when the file ends first (it shrank while
// read) or, with `readError` set, on a failed read.
bool ReadFully(int fd, uint64_t at, uint8_t* data, size_t length, int& readError) {
  const ssize_t got = ReadAt(fd, data, length, at);
  if (got < 0) readError = errno;
  return got == static_cast<ssize_t>(length);
}

Status ReadFailure(int readError) {
  return readError != 0 ? Status::Fail(StatusKind::kIo,
                                       std::string("cannot read: ") + std::strerror(readError))
                        : Status::Fail(StatusKind::kMalformed, "truncated BMP pixel data");
}

// What comes between the checked header and the pixels, for bytes in memory or in a file.
struct BmpSource {
  std::span<const uint8_t> head;  // the whole file in memory, or its first bytes
  uint64_t size = 0;
  int fd = -1;  // when >= 0, pixels are read from the file
};

Status DecodeBmpFrom(const BmpSource& src, RowSink& sink, const DecodeLimits& limits) {
  BmpHeader h;
  if (Status s = ReadBmpHeader(src.head, src.size, h); !s) return s;
  PictureHeader header;
  if (Status s = CheckPictureSize(h.width, h.height, h.bits <= 8 ? h.bits : 24, limits); !s)
    return s;

  const uint64_t dataBytes = src.size - h.pixelOffset;
  const size_t srcStride = Image::StrideFor(static_cast<int>(h.width), h.bits);
  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  if (!rle && dataBytes / srcStride < static_cast<uint64_t>(h.height))
    return Status::Fail(StatusKind::kMalformed, "truncated BMP pixel data");
  if (Status s = BmpPictureHeader(src.head, h, header); !s) return s;

  if (rle) {
    // Runs may move down and across: the picture is decoded whole, then handed over.
    if (Status s = CheckWholePicture("RLE BMP", h.width, h.height, h.bits); !s) return s;
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> held;
    std::span<const uint8_t> data;
    if (src.fd < 0) {
      data = src.head.subspan(h.pixelOffset);
    } else {
      // The runs are read whole from the file, within the limit of what is held.
      if (dataBytes > kMaxHeldPictureFileBytes) {
        return Status::Fail(StatusKind::kTooLarge,
                            "RLE BMP data too large: " + std::to_string(dataBytes) +
                                " bytes, the limit is " + std::to_string(kMaxHeldPictureFileBytes));
      }
      try {
        held.resize(static_cast<size_t>(dataBytes));
      } catch (const std::bad_alloc&) {
        return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
      }
      int readError = 0;
      if (!ReadFully(src.fd, h.pixelOffset, held.data(), held.size(), readError)) {
        if (readError != 0) return ReadFailure(readError);
        return Status::Fail(StatusKind::kMalformed, "truncated BMP RLE data");
      }
      data = held;
    }
    ImageSink whole;
    RowPlan plan = RowPlan::All(header);
    if (Status s = whole.Begin(header, plan); !s) return s;
    if (Status s = DecodeRle(h, data, whole.image()); !s) return s;
    return EmitImageRows(whole.image(), sink);
  }
  RowPlan plan = RowPlan::All(header);
  if (Status s = sink.Begin(header, plan); !s) return s;
  if (src.fd < 0) {
    if (!EmitBmpRows(h, src.head.data() + h.pixelOffset, srcStride, sink, plan))
      return Status::Fail(StatusKind::kCancelled, "cancelled");
    return Status::Ok();
  }
  // Each row read from the file at its offset, in the order the sink takes them.
  std::vector<uint8_t> stored;
  const bool converted = h.bits == 16 || h.bits == 32;
  try {
    if (converted) stored.resize(srcStride);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  const MaskChannel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
  const int height = static_cast<int>(h.height);
  const int width = static_cast<int>(h.width);
  const size_t rowBytes = Image::StrideFor(width, header.bitsPerPixel);
  for (int y = plan.firstRow; y < plan.endRow; ++y) {
    const uint64_t at =
        h.pixelOffset + uint64_t{static_cast<uint32_t>(h.topDown ? y : height - 1 - y)} * srcStride;
    uint8_t* row = converted ? stored.data() : sink.RowBuffer(y);
    int readError = 0;
    if (!ReadFully(src.fd, at, row, converted ? srcStride : rowBytes, readError))
      return ReadFailure(readError);
    if (converted) BitFieldsRow(h, red, green, blue, row, sink.RowBuffer(y), width);
    if (!sink.RowDone(y)) return Status::Fail(StatusKind::kCancelled, "cancelled");
  }
  return Status::Ok();
}

}  // namespace

Status DecodeBmp(std::span<const uint8_t> bytes, RowSink& sink, const DecodeLimits& limits,
                 std::string* /*damage*/) {
  BmpSource src;
  src.head = bytes;
  src.size = bytes.size();
  return DecodeBmpFrom(src, sink, limits);
}

Status DecodeBmpFile(int fd, uint64_t size, RowSink& sink, const DecodeLimits& limits,
                     std::string* /*damage*/) {
  uint8_t head[kHeadBytes];
  BmpSource src;
  src.fd = fd;
  src.size = size;
  const auto want = static_cast<size_t>(std::min<uint64_t>(size, kHeadBytes));
  const ssize_t read = ReadAt(fd, head, want, 0);
  if (read < 0)
    return Status::Fail(StatusKind::kIo, std::string("cannot read: ") + std::strerror(errno));
  const auto got = static_cast<size_t>(read);
  if (got < want) src.size = got;  // shrank while read: what is there is decoded
  src.head = std::span<const uint8_t>(head, got);
  return DecodeBmpFrom(src, sink, limits);
}

}  // namespace pictavo
