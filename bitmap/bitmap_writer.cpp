/*
 * Turns a PalmBitmap into the bytes of a Palm bitmap and appends them to the caller's buffer. The
 * density picks the layout: kDensityLow gives a version 2 header, any other value version 3.
 * WriteBitmap compresses first, then works out the offset to a following bitmap, then emits
 * header, data and padding, because each step uses sizes or fields the one before it settles. An
 * optional frame in front holds the length and CRC and is filled in last. The bitmap's pixel data
 * is used up by the call, whether it succeeds or fails.
 */
#include "bitmap/bitmap_writer.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

#include "bitmap/emit_picture.h"
#include "bitmap/output_sink.h"
#include "bitmap/palm_format.h"
#include "bitmap/scanline_compress.h"

namespace pictavo {
namespace {

// The slots are listed in the order the header picture expects, so the two must change together.
void WriteHeaderDataAndPadding(const PalmBitmap& bitmap, int32_t density,
                               const TransparencySpec& transparency, OutputSink& sink) {
  if (density == kDensityLow) {
    const auto slots = bitmap.HeaderSlots();
    EmitPicture(slots, kV2HeaderPicture, nullptr, &sink);
    sink.WriteBytes(bitmap.data);
    sink.PadOutput(2);
  } else {
    const auto slots = V3HeaderSlots(bitmap, transparency, density);
    EmitPicture(slots, kV3HeaderPicture, nullptr, &sink);
    sink.WriteBytes(bitmap.data);
    sink.PadOutput(4);
  }
}

// Fills the next-bitmap offset so that another bitmap can follow this one.
Status SetNextBitmapOffset(PalmBitmap& bitmap, int32_t density) {
  const int64_t dataSize = bitmap.dataSize;
  if (density == kDensityLow) {
    // 4-byte units, the 16-byte header included; the block grows to a multiple of 4.
    constexpr int64_t kHeader = kPalmV2HeaderSize;
    // For 10 data bytes this gives 2 + 4 = 6 units, and the remainder raises it to 7. The data
    // then grows to 7 * 4 - 16 = 12 bytes, so the next bitmap starts exactly where the offset
    // says.
    int64_t n = dataSize / 4 + kHeader / 4;
    if (dataSize % 4 != 0) {
      ++n;
      bitmap.data.resize(static_cast<size_t>(n * 4 - kHeader), 0);
      bitmap.dataSize = static_cast<int32_t>(n * 4 - kHeader);
    }
    if (n > 0xFFFF) {
      return Status::Fail(StatusKind::kTooLarge,
                          "the next-bitmap offset (" + std::to_string(n) +
                              " units) does not fit the 16-bit header field");
    }
    bitmap.nextDepthOffset = static_cast<int32_t>(n);
  } else {
    // Here the offset is in bytes: 10 data bytes count as 12. The data itself is not grown, since
    // PadOutput(4) writes the missing bytes later.
    bitmap.nextDepthOffset =
        static_cast<int32_t>(int64_t{kPalmV3HeaderSize} + ((dataSize + 3) & ~int64_t{3}));
  }
  return Status::Ok();
}

}  // namespace

std::array<int32_t, kV3HeaderSlots> V3HeaderSlots(const PalmBitmap& bitmap,
                                                  const TransparencySpec& transparency,
                                                  int32_t density) {
  // Size and flags come first in both versions.
  constexpr size_t kShared = 12;
  std::array<int32_t, kV3HeaderSlots> slots{};
  const auto v2 = bitmap.HeaderSlots();
  std::copy_n(v2.begin(), kShared, slots.begin());
  // Stays 0 when the bitmap has no transparency.
  int32_t transparentValue = 0;
  if (bitmap.hasTransparency) {
    const uint32_t red = static_cast<uint32_t>(transparency.red);
    const uint32_t green = static_cast<uint32_t>(transparency.green);
    const uint32_t blue = static_cast<uint32_t>(transparency.blue);
    if (bitmap.pixelSize <= 8) {
      transparentValue = bitmap.transparentIndex;
    } else if (bitmap.pixelSize == 16) {
      // Packs 5 bits of red, 6 of green and 5 of blue: 255, 128, 64 becomes 0xF800 | 0x0400 |
      // 0x0008 = 0xFC08.
      transparentValue = static_cast<int32_t>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) |
                                              (static_cast<uint32_t>(transparency.blue >> 3)));
    } else {
      transparentValue =
          static_cast<int32_t>(((red & 0xFF) << 16) | ((green & 0xFF) << 8) | (blue & 0xFF));
    }
  }
  // In order: version, header size, pixel format (0 indexed, 1 direct colour), compression,
  // density, transparent value and next-bitmap offset.
  const int32_t own[] = {3,
                         static_cast<int32_t>(kPalmV3HeaderSize),
                         bitmap.pixelSize > 8 ? 1 : 0,
                         bitmap.compressionType,
                         density,
                         transparentValue,
                         bitmap.nextDepthOffset};
  // Adding or dropping a field without changing kV3HeaderSlots stops the build.
  static_assert(kShared + std::size(own) == kV3HeaderSlots);
  std::copy(std::begin(own), std::end(own), slots.begin() + kShared);
  return slots;
}

Status WriteBitmap(PalmBitmap& bitmap, const WriteOptions& options, std::vector<uint8_t>& out) {
  const int32_t density = options.density;
  const TransparencySpec& transparency = options.transparency;
  const size_t outStart = out.size();
  // The work sits in a lambda so that every return inside it still passes through the cleanup
  // below.
  Status status = [&]() -> Status {
    if (bitmap.data.size() != static_cast<size_t>(bitmap.dataSize)) {
      return Status::Fail(StatusKind::kInternal,
                          "internal error: data block size disagrees with dataSize");
    }
    // Must come before the offset step, which is derived from dataSize and has to describe the
    // bytes really written.
    CompressScanline(bitmap, options.compression,
                     {.headerVersion = density == kDensityLow ? 2 : 3,
                      .withColorTable = options.withColorTable,
                      .isDirect = options.isDirect});
    if (options.hasNextBitmap) {
      if (Status s = SetNextBitmapOffset(bitmap, density); !s) return s;
    }
    // Room for the frame, the header, the data and padding at once: grown a byte at a
    // time, the output would be copied into fresh memory again and again.
    constexpr size_t kFrameHeaderAndPadding = 64;
    out.reserve(out.size() + bitmap.data.size() + kFrameHeaderAndPadding);
    OutputSink sink(out);
    if (!options.withLengthAndCrc) {
      WriteHeaderDataAndPadding(bitmap, density, transparency, sink);
      return Status::Ok();
    }
    const uint32_t start = sink.bytesWritten();
    // Six placeholder bytes, four for the length and two for the CRC, since neither is known until
    // the rest is written.
    sink.WriteLong(0);
    sink.WriteWord(0);
    WriteHeaderDataAndPadding(bitmap, density, transparency, sink);
    const uint32_t end = sink.bytesWritten();
    // The length leaves out the frame itself, and the CRC covers the same span: header, data and
    // padding.
    const uint32_t length = end - start - static_cast<uint32_t>(kPalmFrameSize);
    // The frame holds the length and the CRC of what follows it.
    const uint16_t crc = Crc16(0, length, sink.Written().subspan(start + kPalmFrameSize, length));
    sink.PatchLong(start, length);
    sink.PatchWord(start + 4, crc);
    return Status::Ok();
  }();
  bitmap.data.clear();
  bitmap.data.shrink_to_fit();
  bitmap.dataSize = 0;
  // Bytes the caller already had in `out` are kept; only what this call added is dropped.
  if (!status) out.resize(outStart);
  return status;
}

}  // namespace pictavo
