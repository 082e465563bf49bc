/*
 * Turns a BMP file held in memory into a PalmBitmap. ConvertBmp first looks up the kind's colour
 * table, pixel writer and value function, then has ParseBmpHeader check the file and choose a
 * pixel reader. Both results meet in ConvertPixels, which reads a sample, maps it to the value the
 * kind stores and writes it. A colour table or directInfo goes in front of the rows, so its size
 * is settled before the bitmap is sized. The work is done on a local bitmap, moved to the caller's
 * at the end, so a failure leaves the caller's as it was.
 */
#include "bitmap/bmp_converter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>

#include "base/byte_order.h"
#include "bitmap/candidate_colors.h"
#include "bitmap/palm_format.h"
#include "bitmap/pixel_access.h"

namespace pictavo {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
// 14 + 40 = 54, where the palette of a BMP with a 40-byte info header begins.
constexpr size_t kPaletteOffset = kFileHeaderBytes + kInfoHeaderBytes;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitFields = 3;
// Three 32-bit masks: red, green, blue.
constexpr uint32_t kMaskBytes = 12;

// Neither helper checks the offset; ParseBmpHeader compares the file's length before each group of
// reads.
uint32_t U16(std::span<const uint8_t> f, size_t at) { return LoadLe16(f.data() + at); }
uint32_t U32(std::span<const uint8_t> f, size_t at) { return LoadLe32(f.data() + at); }

// Filled by ParseBmpHeader and usable once that has returned Ok; after a failure some fields are
// set and others still hold their defaults.
struct BmpHeader {
  uint32_t infoSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bitCount = 0;
  uint32_t compression = 0;
  // Palette entries the file stores, 0 for none. It can be smaller than 2^bitCount, and a 24-bit
  // file may have some too.
  uint32_t colours = 0;
  size_t pixels = 0;  // start of the pixel rows: the file header's offset
  uint32_t masks[3] = {0, 0, 0};
  BmpPixelReader reader = nullptr;
  // Bits a pixel takes up in the file, which the row length is computed from: 16 for a bitCount of
  // 15.
  int readerBits = 0;
};

// Reads and checks the header: length first, then sizes, then meaning; afterwards every
// sample and palette entry that the pixel loop reads lies inside the file.
Status ParseBmpHeader(std::span<const uint8_t> file, BmpHeader& h) {
  // These 54 bytes cover every fixed field read below, the last being clrUsed at 46..49, so those
  // reads need no test of their own.
  if (file.size() < kPaletteOffset) {
    return Status::Fail(StatusKind::kMalformed, "BMP file of " + std::to_string(file.size()) +
                                                    " bytes is shorter than its headers");
  }
  h.infoSize = U32(file, 14);
  // Both sizes are signed in the file: stored height 0xFFFFFFF6 becomes -10 and is refused below
  // as top-down.
  h.width = static_cast<int32_t>(U32(file, 18));
  h.height = static_cast<int32_t>(U32(file, 22));
  h.bitCount = U16(file, 28);
  h.compression = U32(file, 30);
  const uint32_t clrUsed = U32(file, 46);

  if (h.infoSize < kInfoHeaderBytes) {
    return Status::Fail(
        StatusKind::kUnsupported,
        "BMP info header of " + std::to_string(h.infoSize) + " bytes is not supported");
  }
  // Summed in 64 bits: with an infoSize of 0xFFFFFFFF a 32-bit sum would wrap to 13 and pass.
  if (kFileHeaderBytes + uint64_t{h.infoSize} > file.size()) {
    return Status::Fail(StatusKind::kMalformed, "BMP file is shorter than its info header");
  }
  if (h.height < 0)
    return Status::Fail(StatusKind::kUnsupported,
                        "top-down BMP (negative height) is not supported");
  if (h.width <= 0 || h.height == 0) {
    return Status::Fail(StatusKind::kMalformed, "BMP has no pixels (" + std::to_string(h.width) +
                                                    "x" + std::to_string(h.height) + ")");
  }
  // The reader for each depth, and the bits it steps by (15-bit pixels take 16).
  struct DepthReader {
    uint32_t bitCount;
    BmpPixelReader reader;
    int readerBits;
  };
  // 15 and 16 bits both start with the 5-5-5 reader; masks may replace it further down.
  static constexpr DepthReader kReaders[] = {
      {1, ReadBmpPixel1, 1},     {4, ReadBmpPixel4, 4},     {8, ReadBmpPixel8, 8},
      {15, ReadBmpPixel555, 16}, {16, ReadBmpPixel555, 16}, {24, ReadBmpPixel24, 24},
      {32, ReadBmpPixel32, 32},
  };
  const auto* depth = std::find_if(std::begin(kReaders), std::end(kReaders),
                                   [&h](const DepthReader& d) { return d.bitCount == h.bitCount; });
  if (depth == std::end(kReaders)) {
    return Status::Fail(StatusKind::kUnsupported, "BMP of " + std::to_string(h.bitCount) +
                                                      " bits per pixel is not supported");
  }
  h.reader = depth->reader;
  h.readerBits = depth->readerBits;
  if (h.compression == 1 || h.compression == 2) {
    return Status::Fail(StatusKind::kUnsupported, "run-length-compressed BMP is not supported");
  }
  if (h.compression != kBiRgb && h.compression != kBiBitFields) {
    return Status::Fail(StatusKind::kUnsupported,
                        "BMP compression " + std::to_string(h.compression) + " is not supported");
  }

  // An explicit count is kept at any depth, since its entries take up room before the pixels. A
  // count of 0 means 16 entries at 4 bits and none at 24.
  h.colours = clrUsed;
  if (clrUsed == 0) h.colours = h.bitCount <= 8 ? (1u << h.bitCount) : 0;
  // Leaves at most 256 entries, which WriteKeptColorTable relies on and which keeps 4 * colours
  // within 1024.
  if (h.colours > 256) h.colours = 0;
  // Masks count for pixels stored in 16 or 32 bits; at other depths compression 3 is accepted and
  // the masks are not read.
  const bool hasMasks = h.compression == kBiBitFields && h.readerBits >= 16 && h.readerBits != 24;
  // The palette is read right behind a 40-byte info header and the masks right behind the
  // header; with a longer header both would be read from the wrong place.
  if ((h.colours > 0 || hasMasks) && h.infoSize != kInfoHeaderBytes) {
    return Status::Fail(StatusKind::kUnsupported, "BMP with a palette or masks after a " +
                                                      std::to_string(h.infoSize) +
                                                      "-byte info header is not supported");
  }
  // Up to the comparison with offBits, this is the end of the headers, palette and masks. An 8-bit
  // file with 256 entries gives 14 + 40 + 1024 = 1078.
  uint64_t pixels = kFileHeaderBytes + uint64_t{h.infoSize} + uint64_t{4} * h.colours;
  if (hasMasks) {
    if (pixels + kMaskBytes > file.size()) {
      return Status::Fail(StatusKind::kMalformed, "BMP colour masks lie outside the file");
    }
    // The masks follow the palette if there is one, so they are found from the running end and not
    // at a fixed 54.
    for (size_t i = 0; i < 3; ++i) h.masks[i] = U32(file, static_cast<size_t>(pixels) + 4 * i);
    // The common layouts keep their own readers; any other is read by its masks.
    const auto are = [&h](uint32_t r, uint32_t g, uint32_t b) {
      return h.masks[0] == r && h.masks[1] == g && h.masks[2] == b;
    };
    if (h.readerBits == 16) {
      h.reader = are(0x7C00, 0x03E0, 0x001F)   ? ReadBmpPixel555
                 : are(0xF800, 0x07E0, 0x001F) ? ReadBmpPixel565
                                               : ReadBmpPixelMasked16;
    } else if (!are(0x00FF0000, 0x0000FF00, 0x000000FF)) {
      // With the usual 8-bit masks a 32-bit file keeps ReadBmpPixel32 from the table.
      h.reader = ReadBmpPixelMasked32;
    }
    // Without a palette the masks end at 54 + 12 = 66, then the lowest pixel offset accepted.
    pixels += kMaskBytes;
  }
  // The pixels start where the file header says, as the picture decoder reads them: a gap
  // after the palette is passed over.
  const uint32_t offBits = U32(file, 10);
  // A larger offset is fine: 1080 after an end of 1078 skips two bytes. A smaller one would have
  // palette bytes read as pixels.
  if (offBits < pixels) {
    return Status::Fail(StatusKind::kMalformed,
                        "BMP pixel offset " + std::to_string(offBits) +
                            " lies inside the headers and palette, which end at " +
                            std::to_string(pixels));
  }
  if (offBits > file.size()) {
    return Status::Fail(StatusKind::kMalformed, "BMP pixel offset " + std::to_string(offBits) +
                                                    " lies past the end of the file (" +
                                                    std::to_string(file.size()) + " bytes)");
  }
  pixels = offBits;
  // BMP rows are padded to 32 bits: 3 pixels of 24 bits are 9 bytes, stored as 12.
  const uint64_t stride = static_cast<uint64_t>(RowBytesFor(h.width, h.readerBits, 32));
  const uint64_t arrayBytes = stride * static_cast<uint64_t>(h.height);  // < 2^31 x 2^31
  // The room left is found by subtraction, which cannot wrap because pixels is compared with the
  // file size first.
  if (pixels > file.size() || arrayBytes > file.size() - pixels) {
    return Status::Fail(StatusKind::kMalformed,
                        "BMP pixel array lies outside the file (" + std::to_string(h.width) + "x" +
                            std::to_string(h.height) + " at " + std::to_string(h.bitCount) +
                            " bits needs " + std::to_string(pixels + arrayBytes) +
                            " bytes, file has " + std::to_string(file.size()) + ")");
  }
  h.pixels = static_cast<size_t>(pixels);
  return Status::Ok();
}

// How a BMP sample becomes the value a pixel of the kind stores: its nearest colour in the
// kind's table, the BMP's own index (kind '=' keeping the palette), or the packed colour.
using SampleToValue = uint32_t (*)(const BmpSample& sample, int32_t index,
                                   std::span<const CandidateColor> table);

// The sample's alpha and the BMP index play no part in the match.
uint32_t Nearest(const BmpSample& s, int32_t, std::span<const CandidateColor> table) {
  return static_cast<uint32_t>(FindNearestColor(s.red, s.green, s.blue, table));
}
// Ignores the colour: the stored value is the BMP's own index, which stays right because the BMP's
// palette is stored with the bitmap.
uint32_t KeptIndex(const BmpSample&, int32_t index, std::span<const CandidateColor>) {
  return static_cast<uint32_t>(index) & 0xFF;
}
// Keeps the top 5, 6 and 5 bits of the channels: (255, 128, 8) gives 0xF800 | 0x0400 | 0x0001 =
// 0xFC01.
uint32_t Pack565(const BmpSample& s, int32_t, std::span<const CandidateColor>) {
  return ((static_cast<uint32_t>(s.red) & 0xF8) << 8) |
         ((static_cast<uint32_t>(s.green) & 0xFC) << 3) | (static_cast<uint32_t>(s.blue) >> 3);
}
uint32_t Pack888(const BmpSample& s, int32_t, std::span<const CandidateColor>) {
  return (static_cast<uint32_t>(s.red) << 16) | (static_cast<uint32_t>(s.green) << 8) |
         static_cast<uint32_t>(s.blue);
}
// Alpha goes in the top byte: alpha 255 with (16, 32, 48) gives 0xFF102030. Pack888 reads neither
// the index nor the table, hence the dummies.
uint32_t Pack8888(const BmpSample& s, int32_t, std::span<const CandidateColor>) {
  return (static_cast<uint32_t>(s.alpha) << 24) | Pack888(s, 0, {});
}

// What a kind needs for conversion. The table is empty for the direct kinds, whose value functions
// do not look at it.
struct KindSetUp {
  std::span<const CandidateColor> table;
  int32_t pixelSize = 0;
  int32_t version = 0;
  PixelWriter writer = nullptr;
  SampleToValue value = nullptr;
};

// Returns false and leaves `k` untouched for a kind not listed. The kinds' names count bits while
// the tables' count entries: kGrey2 is 2 bits per pixel, so it takes the 4 entries of
// Grey4Palette. Writer, pixel size and table must agree, as an index has to fit the pixel.
bool SetUpKind(BitmapKind kind, bool keepIndices, KindSetUp& k) {
  switch (kind) {
    case BitmapKind::kGrey1:
      k = {Grey2Palette(), 1, 1, WritePixel1, Nearest};
      return true;
    case BitmapKind::kGrey2:
      k = {Grey4Palette(), 2, 1, WritePixel2, Nearest};
      return true;
    case BitmapKind::kGrey4:
      k = {Grey16Palette(), 4, 1, WritePixel4, Nearest};
      return true;
    case BitmapKind::kColor4:
      k = {Color16Palette(), 4, 1, WritePixel4, Nearest};
      return true;
    case BitmapKind::kColor8:
      k = {Color256Palette(), 8, 2, WritePixel8, keepIndices ? KeptIndex : Nearest};
      return true;
    case BitmapKind::kDirect16:
      k = {{}, 16, 2, WritePixel16, Pack565};
      return true;
    case BitmapKind::kDirect24:
      k = {{}, 24, 2, WritePixel24, Pack888};
      return true;
    case BitmapKind::kDirect32:
      k = {{}, 32, 2, WritePixel32, Pack8888};
      return true;
    default:
      return false;
  }
}

// The transparent index of the palette kinds, the flag of the direct kinds; the grey kinds
// take no transparency.
void SetTransparency(PalmBitmap& b, BitmapKind kind, const TransparencySpec& transparency,
                     std::span<const CandidateColor> table) {
  // A requested colour is matched against the kind's table, while a requested index is taken as
  // given.
  if (kind == BitmapKind::kColor4 || kind == BitmapKind::kColor8) {
    if (transparency.mode == TransparencyMode::kColor) {
      b.hasTransparency = 1;
      b.transparentIndex =
          FindNearestColor(transparency.red, transparency.green, transparency.blue, table);
    } else if (transparency.mode == TransparencyMode::kIndex) {
      b.hasTransparency = 1;
      b.transparentIndex = transparency.index();
    }
  }
  // Sets flags alone; the transparent colour itself is stored by WriteDirectInfo when the bitmap
  // has directInfo. A request by index has no effect on these kinds.
  if (IsDirectKind(kind)) {
    b.directColor = 1;
    if (transparency.mode == TransparencyMode::kColor) b.hasTransparency = 1;
  }
}

// Kind '=' keeping the BMP's palette: all 256 entries, those past the BMP's colours black.
void WriteKeptColorTable(PalmBitmap& b, const BmpHeader& h, std::span<const uint8_t> file) {
  // Needs `b.data` already sized with kPalmColorTableSize bytes in front. For entries past the
  // BMP's colours just the index byte is written, so they are black because the data was zero
  // before.
  b.hasColorTable = 1;
  StoreBe16(b.data.data(), 256);
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t* entry = &b.data[kPalmColorCountSize + kPalmColorEntrySize * i];
    entry[0] = static_cast<uint8_t>(i);
    if (i < h.colours) {
      const size_t at = kPaletteOffset + 4 * i;  // inside: the pixel array lies beyond it
      // The BMP stores blue, green, red; the Palm entry is index, red, green, blue.
      entry[1] = file[at + 2];
      entry[2] = file[at + 1];
      entry[3] = file[at];
    }
  }
}

// The version-2 direct kinds' directInfo: bits per channel, then the transparent colour.
void WriteDirectInfo(PalmBitmap& b, BitmapKind kind, const TransparencySpec& transparency) {
  // The bit counts must match the packing: 5-6-5 for Pack565, 8 each for Pack888 and Pack8888.
  // Bytes 3 and 4 are left as they are, and so are 5 to 7 without a transparent colour.
  const bool is16 = kind == BitmapKind::kDirect16;
  b.data[0] = is16 ? 5 : 8;
  b.data[1] = is16 ? 6 : 8;
  b.data[2] = is16 ? 5 : 8;
  if (transparency.mode == TransparencyMode::kColor) {
    b.data[5] = static_cast<uint8_t>(transparency.red);
    b.data[6] = static_cast<uint8_t>(transparency.green);
    b.data[7] = static_cast<uint8_t>(transparency.blue);
  }
}

// Every pixel, bottom-up BMP rows becoming top-down bitmap rows.
void ConvertPixels(PalmBitmap& b, const BmpHeader& h, std::span<const uint8_t> file,
                   const KindSetUp& k, size_t prefix) {
  const BmpPixelSource source{
      file, kFileHeaderBytes, h.pixels, h.width, 32, {h.masks[0], h.masks[1], h.masks[2]}};
  // Starts behind the colour table or directInfo, so the writers can count rows from 0.
  const std::span<uint8_t> rows = std::span<uint8_t>(b.data).subspan(prefix);
  const bool oneBit = k.pixelSize == 1;
  // A palette picture's values depend on the index alone: each is worked out once.
  const bool indexed = h.bitCount <= 8;
  std::array<uint32_t, 256> valueOf{};
  BmpSample sample;
  if (indexed) {
    // A 4-bit BMP fills 16 values. The index is passed along with the colour because KeptIndex
    // returns it, where Nearest and the packers use the sample.
    for (uint32_t i = 0; i < (1u << h.bitCount); ++i) {
      ReadBmpPaletteEntry(source, i, sample);
      valueOf[i] = k.value(sample, static_cast<int32_t>(i), k.table);
    }
  }
  // Holds for kind '=' from an 8-bit BMP, with or without the kept palette: valueOf already
  // contains the difference.
  if (h.bitCount == 8 && k.pixelSize == 8) {
    // Byte to byte, a row at a time (the header check put every row inside the file).
    const size_t from = static_cast<size_t>(RowBytesFor(h.width, 8, 32));
    // Output rows are padded to 16 bits, input rows to 32: a width of 5 takes 6 bytes here and 8
    // in the file.
    const size_t to = static_cast<size_t>(RowBytesFor(h.width, 8, 16));
    for (int32_t y = 0; y < h.height; ++y) {
      // BMP rows run upwards, so with a height of 10 output row 0 comes from stored row 9.
      const uint8_t* in = file.data() + h.pixels + static_cast<size_t>(h.height - 1 - y) * from;
      uint8_t* out = rows.data() + static_cast<size_t>(y) * to;
      for (int32_t x = 0; x < h.width; ++x) out[x] = static_cast<uint8_t>(valueOf[in[x]]);
    }
    return;
  }
  for (int32_t y = 0; y < h.height; ++y) {
    const int32_t storageRow = h.height - 1 - y;
    for (int32_t x = 0; x < h.width; ++x) {
      // For a palette depth the returned index selects the value; for deeper pixels the colour
      // left in `sample` does.
      const int32_t index = h.reader(source, x, storageRow, sample);
      const uint32_t value =
          indexed ? valueOf[static_cast<size_t>(index)] : k.value(sample, index, k.table);
      // WritePixel1 sets the bit: it is called for black only.
      if (!oneBit || value == 1) k.writer(rows, h.width, 16, x, y, value);
    }
  }
}

}  // namespace

Status ConvertBmp(PalmBitmap& bitmap, std::span<const uint8_t> file, const CompileOptions& o) {
  const BitmapKind kind = o.kind;
  // The flag matters for kind '=' alone; the other kinds are matched to their table or packed as
  // usual.
  const bool keepIndices = kind == BitmapKind::kColor8 && o.withColorTable;
  KindSetUp k;
  if (!SetUpKind(kind, keepIndices, k)) {
    return Status::Fail(
        StatusKind::kInvalidArgument,
        "bitmap kind " + std::to_string(KindCode(kind)) + " is not one of '9'..'@'");
  }
  BmpHeader h;
  if (Status s = ParseBmpHeader(file, h); !s) return s;
  // Above 8 bits the pixels hold colours instead of indices, so KeptIndex would have nothing to
  // keep.
  if (keepIndices && h.bitCount > 8) {
    return Status::Fail(StatusKind::kInvalidArgument,
                        "a BMP of " + std::to_string(h.bitCount) +
                            " bits per pixel has no palette to keep as a colour table");
  }
  // The two prefixes exclude each other: one belongs to kind '=', the other to the direct kinds at
  // density 72.
  const bool directInfo = IsDirectKind(kind) && o.density == kDensityLow;
  size_t prefix = 0;
  if (keepIndices) prefix = kPalmColorTableSize;
  if (directInfo) prefix = kPalmDirectInfoSize;

  PalmBitmap b;
  // Must come before the writes below, which go straight into `b.data`. Width and height are known
  // to be positive by now.
  if (Status s = SizePalmBitmap(b, h.width, h.height, k.pixelSize, static_cast<int64_t>(prefix));
      !s) {
    return s;
  }
  b.pixelSize = k.pixelSize;
  b.version = k.version;
  SetTransparency(b, kind, o.transparency, k.table);
  if (keepIndices) {
    WriteKeptColorTable(b, h, file);
  } else if (directInfo) {
    WriteDirectInfo(b, kind, o.transparency);
  }
  ConvertPixels(b, h, file, k, prefix);
  bitmap = std::move(b);
  return Status::Ok();
}

}  // namespace pictavo
