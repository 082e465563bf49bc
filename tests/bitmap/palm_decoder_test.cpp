// The Palm bitmap reader on hand-made bitmaps of every version, pixel size and compression,
// and its refusals of damaged ones.
#include "bitmap/palm_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/prepare/palm_palette.h"

namespace pictavo {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the high byte first, the order of Palm bitmap fields, and drops bits above the low 16.
void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

// Version 0-2 header (16 bytes).
Bytes OldHeader(int version, int w, int h, int rowBytes, unsigned flags, int pixelSize,
                unsigned nextWords = 0, int compressionType = 0) {
  // Field offsets matter because cases below patch them: width 0, height 2, row bytes 4, flags 6,
  // pixel size 8, version 9, next bitmap 10, compression type 13.
  Bytes b;
  Put16(b, static_cast<unsigned>(w));
  Put16(b, static_cast<unsigned>(h));
  Put16(b, static_cast<unsigned>(rowBytes));
  Put16(b, flags);
  // Version 0 gets 0 here whatever the caller passes, so the reader has to work out one bit per
  // pixel from the version.
  b.push_back(static_cast<uint8_t>(version == 0 ? 0 : pixelSize));
  b.push_back(static_cast<uint8_t>(version));
  // The distance to the next bitmap counts 4-byte words: 5 means 20 bytes, and 0 ends the chain.
  Put16(b, nextWords);
  b.push_back(0);
  // The compression type is written for version 2 alone; for versions 0 and 1 the argument is
  // ignored.
  b.push_back(static_cast<uint8_t>(version == 2 ? compressionType : 0));
  Put16(b, 0);
  return b;
}

// Builds the 24-byte version 3 header. It shares the first ten bytes with the older layout, then
// holds its own size at offset 10, the density 144 at 14 and a 32-bit next offset at 20.
Bytes V3Header(int w, int h, int rowBytes, unsigned flags, int pixelSize, uint32_t next = 0,
               int compressionType = 0, int pixelFormat = 0) {
  Bytes b;
  Put16(b, static_cast<unsigned>(w));
  Put16(b, static_cast<unsigned>(h));
  Put16(b, static_cast<unsigned>(rowBytes));
  Put16(b, flags);
  b.push_back(static_cast<uint8_t>(pixelSize));
  b.push_back(3);
  b.push_back(24);
  b.push_back(static_cast<uint8_t>(pixelFormat));
  b.push_back(0);
  b.push_back(static_cast<uint8_t>(compressionType));
  Put16(b, 144);
  Put32(b, 0);
  Put32(b, next);
  return b;
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Runs the parser and then the decoder, as a caller would, and returns the first failure. infoOut
// is filled once the header parses, even if decoding then fails, and is left alone when parsing
// fails.
Status Decode(const Bytes& bytes, PalmPicture& picture, PalmBitmapInfo* infoOut = nullptr) {
  PalmBitmapInfo info;
  if (Status s = ParsePalmBitmapHeader(bytes, 0, info); !s) return s;
  if (infoOut) *infoOut = info;
  return DecodePalmBitmap(bytes, info, picture);
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

struct GreyCase {
  const char* name;
  int version;
  int pixelSize;
  uint8_t rowByte;  // one row of 4 pixels (or 8 for one bit)
  Rgb expected[4];
};

// Pixels are packed from the high bit down and 0 is white. 0b00011011 holds the 2-bit values 0, 1,
// 2, 3, which run from white through 192 and 128 to black.
constexpr GreyCase kGreyCases[] = {
    {"v0_1bit", 0, 1, 0b01010000, {kWhite, kBlack, kWhite, kBlack}},
    {"v1_1bit", 1, 1, 0b10000000, {kBlack, kWhite, kWhite, kWhite}},
    {"v1_2bit", 1, 2, 0b00011011, {kWhite, {192, 192, 192}, {128, 128, 128}, kBlack}},
    {"v2_4bit", 2, 4, 0x0F, {kWhite, kBlack, kBlack, kWhite}},
};

class GreyRamp : public testing::TestWithParam<GreyCase> {};

TEST_P(GreyRamp, PalettePixelsWithoutTableUseTheGreyRamps) {
  const GreyCase& c = GetParam();
  Bytes b = OldHeader(c.version, 4, 1, 2, 0, c.pixelSize);
  b.push_back(c.rowByte);
  // Four pixels of 4 bits need both row bytes: 0x0F 0xF0 gives 0, 15, 15, 0. For 1 and 2 bits the
  // second byte is padding.
  b.push_back(c.pixelSize == 4 ? 0xF0 : 0);
  PalmPicture p;
  ASSERT_TRUE(Decode(b, p)) << c.name;
  ASSERT_EQ(p.width, 4);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(p.At(x, 0), c.expected[x]) << c.name << " x=" << x;
}

// Uses each row's name as the test name, so the names in the table must stay unique.
INSTANTIATE_TEST_SUITE_P(Versions, GreyRamp, testing::ValuesIn(kGreyCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PalmDecoder, EightBitsWithoutTableUseTheSystemPalette) {
  Bytes b = OldHeader(2, 3, 1, 4, 0, 8);
  // Three pixels in a row of 4 bytes: the last byte is padding and must not appear in the index
  // list checked below.
  Append(b, {0, 5, 255, 0});
  PalmPicture p;
  ASSERT_TRUE(Decode(b, p));
  const auto& palette = PalmSystemPalette();
  EXPECT_EQ(p.At(0, 0), palette[0]);
  EXPECT_EQ(p.At(1, 0), palette[5]);
  EXPECT_EQ(p.At(2, 0), palette[255]);
  EXPECT_EQ(p.index, (std::vector<uint8_t>{0, 5, 255}));
}

// A version-3 tile the way the generation job stores it: colour table, scanline-compressed
// rows behind a 4-byte size field.
TEST(PalmDecoder, Version3CompressedWithColourTable) {
  Bytes b = V3Header(3, 3, 4, kPalmFlagCompressed | kPalmFlagHasColorTable, 8);
  // The table is a 16-bit entry count followed by 4 bytes per entry: index, red, green, blue.
  Put16(b, 3);
  Append(b, {0, 10, 20, 30, 1, 40, 50, 60, 2, 70, 80, 90});
  // A flag byte covers up to eight row bytes, highest bit first. A set bit takes the next byte
  // from the data, a clear one keeps the byte from the row above: 0x20 is the third bit, so it
  // replaces x=2.
  Bytes rows = {0xF0, 0, 1, 2, 0,  // row 0: all four bytes given
                0x20, 0,           // row 1: only x=2 changes, to 0
                0x00};             // row 2: as row 1
  // The size counts the colour table and the size field itself as well as the rows: 2 + 12 + 4 + 8
  // = 26.
  Put32(b, static_cast<uint32_t>(2 + 12 + 4 + rows.size()));
  Append(b, rows);
  PalmPicture p;
  PalmBitmapInfo info;
  ASSERT_TRUE(Decode(b, p, &info));
  EXPECT_EQ(info.colorTableEntries, 3);
  EXPECT_EQ(info.density, 144);
  EXPECT_EQ(p.index, (std::vector<uint8_t>{0, 1, 2, 0, 1, 0, 0, 1, 0}));
  EXPECT_EQ(p.At(1, 0), (Rgb{40, 50, 60}));
  EXPECT_EQ(p.At(2, 0), (Rgb{70, 80, 90}));
  EXPECT_EQ(p.At(2, 2), (Rgb{10, 20, 30}));
}

TEST(PalmDecoder, DirectColourPixels) {
  {  // version 2, 16 bits with direct info: 0xF800 red, 0x07E0 green
    Bytes b = OldHeader(2, 2, 1, 4, kPalmFlagDirectColor, 16);
    // The first eight bytes are the direct info, which opens with the bits per channel, 5, 6 and
    // 5. The two pixels start after it, high byte first.
    Append(b, {5, 6, 5, 0, 0, 0, 0, 0, 0xF8, 0x00, 0x07, 0xE0});
    PalmPicture p;
    PalmBitmapInfo info;
    ASSERT_TRUE(Decode(b, p, &info));
    EXPECT_TRUE(info.hasDirectInfo);
    EXPECT_EQ(p.At(0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(p.At(1, 0), (Rgb{0, 255, 0}));
    // Direct pixels have no palette, so the picture carries colours and no indices.
    EXPECT_TRUE(p.index.empty());
  }
  {  // version 3, 24 bits
    // In version 3 the pixels follow the header directly, without a direct info block. The
    // compressed flag is clear, so the rows are read as they stand whatever the compression type
    // says.
    Bytes b = V3Header(1, 1, 4, kPalmFlagDirectColor, 24, 0, 0xFF, 1);
    Append(b, {1, 2, 3, 0});
    PalmPicture p;
    ASSERT_TRUE(Decode(b, p));
    EXPECT_EQ(p.At(0, 0), (Rgb{1, 2, 3}));
  }
  {  // version 3, 32 bits: red, green, blue, unused
    Bytes b = V3Header(1, 1, 4, kPalmFlagDirectColor, 32, 0, 0xFF, 1);
    Append(b, {7, 8, 9, 0xAA});
    PalmPicture p;
    ASSERT_TRUE(Decode(b, p));
    EXPECT_EQ(p.At(0, 0), (Rgb{7, 8, 9}));
  }
}

TEST(PalmDecoder, RleAndPackBits) {
  {  // RLE: (3 x 9), (1 x 4)
    // Behind the 2-byte size field come pairs of count and value. Rows are 2 bytes, so the run of
    // three crosses from the first row into the second.
    Bytes b = OldHeader(2, 2, 2, 2, kPalmFlagCompressed, 8, 0, kPalmCompressionRle);
    Append(b, {0, 0, 3, 9, 1, 4});
    PalmPicture p;
    ASSERT_TRUE(Decode(b, p));
    EXPECT_EQ(p.index, (std::vector<uint8_t>{9, 9, 9, 4}));
  }
  {  // PackBits: repeat 7 three times (-2), then one literal 5
    // A negative control byte n repeats the next byte 1 - n times, so 0xFE, which is -2, gives
    // three. A control n from 0 up is followed by n + 1 literal bytes.
    Bytes b = OldHeader(2, 2, 2, 2, kPalmFlagCompressed, 8, 0, kPalmCompressionPackBits);
    Append(b, {0, 0, 0xFE, 7, 0x00, 5});
    PalmPicture p;
    ASSERT_TRUE(Decode(b, p));
    EXPECT_EQ(p.index, (std::vector<uint8_t>{7, 7, 7, 5}));
  }
}

// Puts a version 3 bitmap behind a version 1 bitmap, so the walk must read the next offset from
// the layout each header has. The second header's offset of 0 ends the chain.
TEST(PalmDecoder, ChainFollowsNextOffsets) {
  Bytes b = OldHeader(1, 8, 1, 2, 0, 1, /*nextWords=*/5);  // 16 + 2 data + 2 pad = 20
  Append(b, {0xFF, 0, 0, 0});
  Bytes v3 = V3Header(1, 1, 2, 0, 8);
  Append(v3, {3, 0});
  Append(b, v3);
  std::vector<PalmBitmapInfo> chain;
  ASSERT_TRUE(ParsePalmBitmapChain(b, chain));
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].offset, 20u);
  EXPECT_EQ(chain[1].version, 3);
  PalmPicture p;
  // The info remembers where its bitmap starts, so the decoder gets the whole buffer and not a
  // slice.
  ASSERT_TRUE(DecodePalmBitmap(b, chain[1], p));
  EXPECT_EQ(p.index, (std::vector<uint8_t>{3}));
}

struct BadCase {
  const char* name;
  Bytes bytes;
  // Broken data is the default; the rows that override it are for a foreign format or a valid
  // feature that the decoder does not support.
  StatusKind kind = StatusKind::kMalformed;
};

// Each must fail in the parser or the decoder, never read outside the buffer, and say what
// kind of failure it is.
TEST(PalmDecoder, RefusesDamagedBitmaps) {
  const BadCase cases[] = {
      {"version_4",
       [] {
         auto b = OldHeader(2, 1, 1, 2, 0, 8);
         // Offset 9 is the version byte.
         b[9] = 4;
         return b;
       }(),
       StatusKind::kNotThisFormat},
      {"pixel_size_3", OldHeader(2, 1, 1, 2, 0, 3), StatusKind::kUnsupported},
      {"row_bytes_too_small",
       [] {
         // Nine pixels of one bit need 2 bytes, but the header says 1.
         auto b = OldHeader(2, 9, 1, 1, 0, 1);
         Append(b, {0, 0});
         return b;
       }()},
      {"rows_missing", OldHeader(2, 4, 4, 4, 0, 8)},
      {"next_offset_outside",
       [] {
         // 100 words point 400 bytes ahead, while the buffer ends after 18.
         auto b = OldHeader(2, 1, 1, 2, 0, 8, 100);
         Append(b, {0, 0});
         return b;
       }()},
      {"v3_size_below_24",
       [] {
         auto b = V3Header(1, 1, 2, 0, 8);
         // Offset 10 is the header's own size, which cannot be less than the 24 bytes that version
         // 3 fields take.
         b[10] = 16;
         Append(b, {0, 0});
         return b;
       }()},
      {"colour_table_too_long",
       [] {
         auto b = OldHeader(2, 1, 1, 2, kPalmFlagHasColorTable, 8);
         // The count promises 256 entries, or 1024 bytes, and none follow.
         Put16(b, 256);
         return b;
       }()},
      {"scanline_ends_early",
       [] {
         auto b = OldHeader(2, 8, 2, 8, kPalmFlagCompressed, 8);
         // 0xFF announces eight row bytes and two are left.
         Append(b, {0, 0, 0xFF, 1, 2});
         return b;
       }()},
      {"rle_run_too_long",
       [] {
         auto b = OldHeader(2, 2, 1, 2, kPalmFlagCompressed, 8, 0, 1);
         // A run of 9 does not fit the 2 bytes the whole bitmap has.
         Append(b, {0, 0, 9, 1});
         return b;
       }()},
      {"unknown_compression", OldHeader(2, 2, 1, 2, kPalmFlagCompressed, 8, 0, 7),
       StatusKind::kUnsupported},
      {"indirect", OldHeader(2, 2, 1, 2, kPalmFlagIndirect, 8), StatusKind::kUnsupported},
      {"zero_width", OldHeader(2, 0, 1, 2, 0, 8)},
  };
  for (const auto& c : cases) {
    PalmPicture p;
    const Status s = Decode(c.bytes, p);
    EXPECT_FALSE(s) << c.name;
    EXPECT_EQ(s.kind(), c.kind) << c.name << ": " << s.reason();
  }
}

// Every prefix of a good bitmap fails cleanly (the full one decodes).
TEST(PalmDecoder, EveryTruncationFailsCleanly) {
  Bytes b = V3Header(3, 2, 4, kPalmFlagCompressed | kPalmFlagHasColorTable, 8);
  Put16(b, 1);
  Append(b, {0, 1, 2, 3});
  // The bitmap decodes with a size field of 0, so a prefix fails for the bytes it lacks and not
  // for a size that disagrees.
  Put32(b, 0);
  // The final 0x00 is the flag byte of the second row. It is needed to decode that row, so even
  // the prefix that is one byte short must fail.
  Append(b, {0xE0, 0, 0, 0, 0x00});
  PalmPicture p;
  ASSERT_TRUE(Decode(b, p));
  for (size_t n = 0; n < b.size(); ++n) {
    Bytes prefix(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(Decode(prefix, p)) << "prefix of " << n << " bytes";
  }
}

TEST(PalmDecoder, LengthAndCrcFrame) {
  // 0x31C3 is the well-known check value of the CRC with polynomial 0x1021 and start value 0 over
  // these nine digits.
  EXPECT_EQ(PalmCrc16(0, Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x31C3);
  Bytes framed;
  // A frame is a 4-byte length, a 2-byte CRC and then the data, so the data starts at offset 6.
  Put32(framed, 9);
  Put16(framed, 0x31C3);
  Append(framed, {'1', '2', '3', '4', '5', '6', '7', '8', '9'});
  PalmFrame f;
  ASSERT_TRUE(ParsePalmFrame(framed, f));
  EXPECT_EQ(f.length, 9u);
  EXPECT_TRUE(f.crcMatches());
  // Turns the data byte '2' into '3'. Parsing still succeeds, since a CRC mismatch is reported by
  // crcMatches and a caller has to ask for it.
  framed[7] ^= 1;
  ASSERT_TRUE(ParsePalmFrame(framed, f));
  EXPECT_FALSE(f.crcMatches());
  framed[3] = 10;  // one byte more than follows
  EXPECT_FALSE(ParsePalmFrame(framed, f));
}

}  // namespace
}  // namespace pictavo
