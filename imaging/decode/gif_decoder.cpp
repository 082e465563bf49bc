// GIF decoder through giflib; only the first image of a file is read.
//
// Byte layout (numbers little-endian)
//   0   6  "GIF87a" or "GIF89a"
//   6   4  logical screen width, height
//  10   1  flags: bit 7 global colour table, bits 0-2 its size (2 << n entries)
//  11   1  background colour index
//  12   1  aspect ratio
//  13   .  global colour table, 3 bytes R,G,B per entry
// then records:
//  21 F9 04 flags delay(2) index 00   graphic control extension; flags bit 0 means the
//                                     index is transparent (the last one before the
//                                     first image applies)
//  21 xx (size data)... 00            other extensions
//  2C left top width height (2 each) flags [local colour table] LZW size, data blocks
//                                     image; flags bit 7 local table, bit 6 interlaced
//  3B                                 trailer
// The first image goes on a canvas of the logical screen's size (grown to hold the image
// if the file claims a smaller screen), the rest filled with the background index. The
// transparent colour's entry is white (see OverWhite).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "imaging/decode/decoders.h"

namespace pictavo {
namespace {

// The file's bytes for giflib: from memory, or from an open file through a read-ahead
// (giflib asks for a few bytes at a time), so that what the decoding holds does not grow
// with the file.
struct GifReader {
  std::span<const uint8_t> bytes;
  int fd = -1;        // when >= 0, the file's first `size` bytes are read instead
  uint64_t size = 0;  // less once the file is found to have shrunk while read
  uint64_t pos = 0;
  std::vector<uint8_t> buffer;  // the file's bytes from bufferStart
  uint64_t bufferStart = 0;
  size_t buffered = 0;
  int readError = 0;       // errno of a failed read
  bool shortRead = false;  // the last read found fewer bytes than it asked for
  int lastByte = -1;       // the last byte handed over
};

constexpr size_t kFileChunk = 64 * 1024;

// Refills the read-ahead at the reader's position; false at the end or on a read error.
bool Refill(GifReader& r) {
  r.bufferStart = r.pos;
  r.buffered = 0;
  const auto want = static_cast<size_t>(std::min<uint64_t>(kFileChunk, r.size - r.pos));
  while (r.buffered < want) {
    const ssize_t n = ::pread(r.fd, r.buffer.data() + r.buffered, want - r.buffered,
                              static_cast<off_t>(r.pos + r.buffered));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.readError = errno;
      return false;
    }
    if (n == 0) {
      r.size = r.pos + r.buffered;  // shrank while read: what is there is decoded
      break;
    }
    r.buffered += static_cast<size_t>(n);
  }
  return r.buffered > 0;
}

int Read(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  if (len <= 0) return 0;
  size_t n = 0;
  const auto want = static_cast<size_t>(len);
  if (r->fd < 0) {
    n = static_cast<size_t>(std::min<uint64_t>(want, r->bytes.size() - r->pos));
    std::memcpy(buf, r->bytes.data() + r->pos, n);
    r->pos += n;
  } else {
    while (n < want && r->readError == 0) {
      if (r->pos >= r->bufferStart + r->buffered && (r->pos >= r->size || !Refill(*r))) break;
      const auto take =
          static_cast<size_t>(std::min<uint64_t>(want - n, r->bufferStart + r->buffered - r->pos));
      std::memcpy(buf + n, r->buffer.data() + (r->pos - r->bufferStart), take);
      r->pos += take;
      n += take;
    }
  }
  r->shortRead = n < want;
  if (n > 0) r->lastByte = buf[n - 1];
  return static_cast<int>(n);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

int DepthForColours(int count) {
  if (count <= 2) return 1;
  if (count <= 16) return 4;
  return 8;
}

Status Fail(const char* what, int code) {
  // A failed read is the bytes' end, never a disk's fault (which the caller reports).
  const char* text = code == D_GIF_ERR_READ_FAILED ? "the file ends early" : GifErrorString(code);
  return Status::Fail(StatusKind::kMalformed,
                      std::string(what) + (text ? std::string(": ") + text : std::string()));
}

Status DecodeGifFrom(GifReader& reader, RowSink& sink, const DecodeLimits& limits,
                     std::string* damage) {
  try {
    int error = 0;
    GifCloser closer{DGifOpen(&reader, Read, &error)};
    GifFileType* gif = closer.gif;
    if (!gif) return Fail("bad GIF", error);

    int transparent = -1;
    for (;;) {
      GifRecordType type;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR) return Fail("bad GIF", gif->Error);
      if (type == TERMINATE_RECORD_TYPE)
        return Status::Fail(StatusKind::kMalformed, "GIF holds no image");
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return Fail("bad GIF", gif->Error);
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
          transparent = (block[1] & 0x01) ? block[4] : -1;
        while (block) {
          if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return Fail("bad GIF", gif->Error);
        }
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) continue;

      if (DGifGetImageDesc(gif) == GIF_ERROR) {
        // giflib reads the LZW code size last and says "failed to read" of one above 8,
        // which reads like a disk error: the byte it read says what it was.
        if (gif->Error == D_GIF_ERR_READ_FAILED && !reader.shortRead && reader.lastByte > 8) {
          return Status::Fail(StatusKind::kUnsupported, "GIF with an LZW minimum code size of " +
                                                            std::to_string(reader.lastByte) +
                                                            " is not supported (8 at most)");
        }
        return Fail("bad GIF", gif->Error);
      }
      const GifImageDesc& desc = gif->Image;
      const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
      if (!map || map->ColorCount < 1 || !map->Colors)
        return Status::Fail(StatusKind::kMalformed, "GIF has no colour table");
      if (desc.Width < 1 || desc.Height < 1 || desc.Left < 0 || desc.Top < 0)
        return Status::Fail(StatusKind::kMalformed, "bad GIF image size");
      const int depth = DepthForColours(map->ColorCount);
      const int64_t canvasW = std::max<int64_t>(gif->SWidth, int64_t{desc.Left} + desc.Width);
      const int64_t canvasH = std::max<int64_t>(gif->SHeight, int64_t{desc.Top} + desc.Height);
      if (Status s = CheckPictureSize(canvasW, canvasH, depth, limits); !s) return s;
      if (Status s = CheckWholePicture("GIF", canvasW, canvasH, depth); !s) return s;

      Image img;
      if (Status s = img.Create(static_cast<int>(canvasW), static_cast<int>(canvasH), depth); !s)
        return s;
      const int entries = std::min(map->ColorCount, static_cast<int>(img.palette().size()));
      for (int i = 0; i < entries; ++i) {
        const GifColorType& c = map->Colors[i];
        img.SetPaletteEntry(i, Rgb{c.Red, c.Green, c.Blue});
      }
      const int paletteSize = static_cast<int>(img.palette().size());
      const int background = gif->SBackGroundColor < std::min(map->ColorCount, paletteSize)
                                 ? gif->SBackGroundColor
                                 : 0;
      const bool coversCanvas =
          desc.Left == 0 && desc.Top == 0 && desc.Width == canvasW && desc.Height == canvasH;
      if (background != 0 && !coversCanvas)
        for (int y = 0; y < img.height(); ++y)
          for (int x = 0; x < img.width(); ++x) img.SetPixelIndex(x, y, background);

      // Interlaced images send rows 0, 8, 16.. then 4, 12.. then 2, 6.. then 1, 3..
      static constexpr int kStart[4] = {0, 4, 2, 1};
      static constexpr int kStep[4] = {8, 8, 4, 2};
      std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
      const int passes = desc.Interlace ? 4 : 1;
      bool endedEarly = false;
      int rowsRead = 0;
      for (int pass = 0; pass < passes && !endedEarly; ++pass) {
        const int start = desc.Interlace ? kStart[pass] : 0;
        const int step = desc.Interlace ? kStep[pass] : 1;
        for (int row = start; row < desc.Height; row += step) {
          if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
            // Image data that ends early still gives the rows before it; the rest keep
            // the canvas's background.
            const bool cutShort =
                gif->Error == D_GIF_ERR_READ_FAILED || gif->Error == D_GIF_ERR_EOF_TOO_SOON;
            if (!cutShort || rowsRead == 0) return Fail("bad GIF", gif->Error);
            endedEarly = true;
            break;
          }
          ++rowsRead;
          // Canvas row counted from the top; our storage counts from the bottom.
          const int y = img.height() - 1 - (desc.Top + row);
          if (depth == 8) {
            std::memcpy(img.Row(y) + desc.Left, line.data(), line.size());
          } else {
            for (int x = 0; x < desc.Width; ++x)
              img.SetPixelIndex(desc.Left + x, y, line[static_cast<size_t>(x)]);
          }
        }
      }
      // The transparent colour is shown over white: its entry becomes white, the picture
      // keeps its palette.
      if (transparent >= 0 && transparent < paletteSize) {
        PaletteEntryOverWhite(img.MutablePalette()[static_cast<size_t>(transparent)], 0);
      }
      // The canvas is built whole (an image may sit anywhere on it, interlaced), then
      // handed over.
      if (Status s = EmitImageRows(img, sink); !s) return s;
      if (endedEarly && damage) *damage = "the file ends early";
      return Status::Ok();
    }
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
}

}  // namespace

Status DecodeGif(std::span<const uint8_t> bytes, RowSink& sink, const DecodeLimits& limits,
                 std::string* damage) {
  if (bytes.size() < 6 || std::memcmp(bytes.data(), "GIF8", 4) != 0)
    return Status::Fail(StatusKind::kNotThisFormat, "not a GIF");
  GifReader reader;
  reader.bytes = bytes;
  return DecodeGifFrom(reader, sink, limits, damage);
}

Status DecodeGifFile(int fd, uint64_t size, RowSink& sink, const DecodeLimits& limits,
                     std::string* damage) {
  GifReader reader;
  reader.fd = fd;
  reader.size = size;
  try {
    reader.buffer.resize(kFileChunk);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  // The read-ahead's first fill holds the signature.
  const bool filled = size >= 6 && Refill(reader);
  if (reader.readError != 0)
    return Status::Fail(StatusKind::kIo,
                        std::string("cannot read: ") + std::strerror(reader.readError));
  if (!filled || reader.buffered < 6 || std::memcmp(reader.buffer.data(), "GIF8", 4) != 0)
    return Status::Fail(StatusKind::kNotThisFormat, "not a GIF");
  Status decoded = DecodeGifFrom(reader, sink, limits, damage);
  if (reader.readError != 0)
    return Status::Fail(StatusKind::kIo,
                        std::string("cannot read: ") + std::strerror(reader.readError));
  return decoded;
}

}  // namespace pictavo
