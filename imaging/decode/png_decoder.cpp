// PNG decoder through libpng.
//
// Byte layout (numbers big-endian)
//   0   8  89 50 4E 47 0D 0A 1A 0A
// then chunks: length (4), type (4), data (length), CRC (4) over type and data
//   IHDR  width (4), height (4), bit depth, colour type (0 grey, 2 RGB, 3 palette,
//         4 grey+alpha, 6 RGBA), compression, filter, interlace (1 = Adam7)
//   PLTE  R,G,B per entry          tRNS  palette: one alpha byte per entry
//   pHYs  pixels per unit x, y (4 each), unit (1 = metre)
//   IDAT  zlib stream of filtered rows     IEND
// A CRC error in a critical chunk fails the load (libpng's default). Results: palette
// images keep 1/4/8 bits (2 bits become 4), grey gets a grey ramp palette, colour gives
// 24 bits; 16-bit samples are stripped to 8. Transparency is shown over white as the
// picture is read (see OverWhite): a palette's entries (and a grey picture's transparent
// level) are composited, so such a picture keeps its depth; alpha and a colour's tRNS are
// composited pixel by pixel, into grey or colour without alpha.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>

#include "base/byte_order.h"
#include "base/file_util.h"
#include "imaging/decode/decoders.h"

namespace pictavo {
namespace {

// Where the file's bytes come from: memory, or an open file read in pieces through
// `buffer` (what the decoding holds then does not grow with the file).
struct PngInput {
  std::span<const uint8_t> bytes;
  int fd = -1;  // when >= 0, the file's first `size` bytes are read instead
  uint64_t size = 0;
};

constexpr size_t kFileChunk = 64 * 1024;

struct PngJob {
  PngInput input;
  uint64_t pos = 0;  // where the next byte libpng asks for is in the file
  uint64_t end = 0;  // the file's size, less if it shrank while read
  // Read-ahead from the file: `buffered` bytes of `buffer` starting at `bufferStart`.
  std::vector<uint8_t>* buffer = nullptr;
  uint64_t bufferStart = 0;
  size_t buffered = 0;
  int readError = 0;  // errno of a failed read
  const DecodeLimits* limits = nullptr;
  RowSink* sink = nullptr;
  PictureHeader* header = nullptr;
  RowPlan* plan = nullptr;
  // Interlaced rows come in passes, not top to bottom: those pictures are read into
  // `whole` and handed to the sink after.
  ImageSink* whole = nullptr;
  std::vector<png_bytep>* rows = nullptr;  // where each row of an interlaced picture goes
  std::vector<uint8_t>* packed = nullptr;  // rows as libpng gives them, where they differ
  Status* failure = nullptr;
  char message[128] = {};
  // What the reading got to, for a file whose image data ends early: such a file keeps
  // the rows it has (rows not read stay 0) once at least one row was read.
  bool endedEarly = false;
  size_t zerosGiven = 0;  // read past the end, as zeros
  bool recovering = false;
  int rowsRead = 0;  // png_read_row calls that completed, every pass counted
  int passes = 1;    // 7 for an interlaced picture
  bool interlaced = false;
  bool widen2 = false;  // 2-bit pictures are held as 4-bit ones
  // Rows with alpha (grey+alpha, or blue, green, red, alpha) composited over white into
  // grey or colour rows: 2 or 4 bytes a pixel as libpng gives them, 0 without alpha.
  int alphaPixelBytes = 0;
  size_t packedRowBytes = 0;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp text) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::strncpy(job->message, text ? text : "", sizeof job->message - 1);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}  // this program prints nothing

constexpr size_t kMaxZerosPastEnd = size_t{1} << 20;

// The bytes past the end of the file, handed over as zeros: what is there is still
// decoded, so that the rows it holds are; the zeros after it then fail as damage does (a
// stored block of bad length, a CRC, a chunk type). Zeros can only end in such a failure,
// and image data stops at the first stored block made of them (64 KiB at most); past that
// bound the failure comes at once, not after libpng has skipped a chunk that claims
// gigabytes, zero by zero.
void GiveZerosPastEnd(PngJob& job, png_structp png, png_bytep data, size_t length) {
  job.endedEarly = true;
  job.zerosGiven += length;
  if (job.zerosGiven > kMaxZerosPastEnd) png_error(png, "file ends early");
  std::memset(data, 0, length);
}

void ReadFromMemory(png_structp png, png_bytep data, size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  const auto left = static_cast<size_t>(job->input.bytes.size() - job->pos);
  const size_t n = std::min(left, length);
  std::memcpy(data, job->input.bytes.data() + job->pos, n);
  job->pos += n;
  if (n < length) GiveZerosPastEnd(*job, png, data + n, length - n);
}

// Reads up to `length` bytes at `at`; a file that shrank while read ends where it does.
// False on a read error, with readError set.
bool ReadAt(PngJob& job, uint64_t at, uint8_t* data, size_t length, size_t& got) {
  got = 0;
  while (got < length && at + got < job.end) {
    const auto want = static_cast<size_t>(std::min<uint64_t>(length - got, job.end - at - got));
    const ssize_t n = ::pread(job.input.fd, data + got, want, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      job.readError = errno;
      return false;
    }
    if (n == 0) {
      job.end = at + got;
      break;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

// Where the file's bytes from `at` on stop being a hole, which reads as zeros: `end` when
// the hole runs to it. Where the system or the file system cannot tell (the WebAssembly
// build has no SEEK_DATA), no hole is assumed.
uint64_t DataFrom(int fd, uint64_t at, uint64_t end) {
#ifdef SEEK_DATA
  const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? end : at;
  return static_cast<uint64_t>(data);
#else
  (void)fd;
  (void)end;
  return at;
#endif
}

[[noreturn]] void FailRead(PngJob& job, png_structp png) {
  *job.failure =
      Status::Fail(StatusKind::kIo, std::string("cannot read: ") + std::strerror(job.readError));
  png_error(png, "read error");
}

// libpng asks for a chunk's header, then its data in pieces of a few kilobytes: small
// requests come from the read-ahead, large ones straight from the file.
void ReadFromFile(png_structp png, png_bytep data, size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  size_t done = 0;
  while (done < length && job->pos < job->end) {
    const uint64_t bufferEnd = job->bufferStart + job->buffered;
    if (job->pos >= job->bufferStart && job->pos < bufferEnd) {
      const auto n = static_cast<size_t>(std::min<uint64_t>(length - done, bufferEnd - job->pos));
      std::memcpy(data + done, job->buffer->data() + (job->pos - job->bufferStart), n);
      job->pos += n;
      done += n;
      continue;
    }
    size_t got = 0;
    if (length - done >= kFileChunk) {
      if (!ReadAt(*job, job->pos, data + done, length - done, got)) FailRead(*job, png);
      job->pos += got;
      done += got;
      continue;
    }
    if (!ReadAt(*job, job->pos, job->buffer->data(), kFileChunk, got)) FailRead(*job, png);
    job->bufferStart = job->pos;
    job->buffered = got;
    if (got == 0) break;
  }
  if (done < length) GiveZerosPastEnd(*job, png, data + done, length - done);
}

Status Cancelled() { return Status::Fail(StatusKind::kCancelled, "cancelled"); }

// Two pixels of 2 bits become two nibbles.
void WidenRow(const uint8_t* packed, uint8_t* row, int width) {
  for (int x = 0; x < width; ++x) {
    const int v = (packed[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    row[x >> 1] = (x & 1) ? static_cast<uint8_t>((row[x >> 1] & 0xF0) | v)
                          : static_cast<uint8_t>((row[x >> 1] & 0x0F) | (v << 4));
  }
}

// A row as libpng gives it to a row as Image holds it, for the pictures where they differ.
void ConvertRow(const PngJob& job, const uint8_t* packed, uint8_t* row, int width) {
  if (job.widen2) {
    WidenRow(packed, row, width);
  } else if (job.alphaPixelBytes == 2) {
    for (int x = 0; x < width; ++x, packed += 2) row[x] = OverWhite(packed[0], packed[1]);
  } else {
    for (int x = 0; x < width; ++x, packed += 4, row += 3) {
      row[0] = OverWhite(packed[0], packed[3]);
      row[1] = OverWhite(packed[1], packed[3]);
      row[2] = OverWhite(packed[2], packed[3]);
    }
  }
}

// The palette, transparency and resolution of the picture. `palette` has its capacity
// reserved: nothing here allocates.
void FillHeader(png_structp png, png_infop info, int colourType, int bitDepth,
                PictureHeader& header) {
  header.palette.assign(static_cast<size_t>(Image::PaletteSizeFor(header.bitsPerPixel)),
                        PaletteEntry{});
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &plte, &count) == 0 || !plte) png_error(png, "palette missing");
    const int n = std::min(count, static_cast<int>(header.palette.size()));
    for (int i = 0; i < n; ++i) {
      PaletteEntry& e = header.palette[static_cast<size_t>(i)];
      e.red = plte[i].red;
      e.green = plte[i].green;
      e.blue = plte[i].blue;
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha && alphaCount > 0) {
      // Entries past the chunk's are opaque.
      const size_t given = std::min(static_cast<size_t>(alphaCount), header.palette.size());
      for (size_t i = 0; i < given; ++i) PaletteEntryOverWhite(header.palette[i], alpha[i]);
    }
  } else if (header.bitsPerPixel <= 8) {
    const int levels = colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8 ? 1 << bitDepth : 256;
    for (int i = 0; i < levels; ++i) {
      const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
      PaletteEntry& e = header.palette[static_cast<size_t>(i)];
      e.red = e.green = e.blue = v;
    }
    // The transparent level of a grey picture of 8 bits or fewer (16 bits go through
    // alpha, see ReadPngHeader).
    png_color_16p grey = nullptr;
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8 &&
        png_get_tRNS(png, info, nullptr, nullptr, &grey) != 0 && grey && grey->gray < levels) {
      PaletteEntryOverWhite(header.palette[grey->gray], 0);
    }
  }
  png_uint_32 ppmX = 0, ppmY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &ppmX, &ppmY, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
    header.dpiX = DpiFromPixelsPerMetre(ppmX);
    header.dpiY = DpiFromPixelsPerMetre(ppmY);
  }
}

// Reads the header and sets libpng's transforms to give rows as an Image holds them:
// palette pictures keep 1/4/8 bits, grey gets 8 or fewer, colour 24 bits (blue first).
// False with the job's failure set. Runs under RunPng's setjmp.
bool ReadPngHeader(PngJob& job, png_structp png, png_infop info) {
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  int depth = 24;
  const bool tRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // A single transparent colour (or 16-bit grey level) becomes alpha, compared before the
  // samples are stripped to 8 bits.
  const bool colourKey = tRNS && (colourType == PNG_COLOR_TYPE_RGB ||
                                  (colourType == PNG_COLOR_TYPE_GRAY && bitDepth == 16));
  if (colourKey) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_strip_16(png);
  switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY:
      depth = bitDepth == 16 ? 8 : bitDepth;
      job.widen2 = depth == 2;
      if (job.widen2) depth = 4;
      if (colourKey) job.alphaPixelBytes = 2;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      depth = 8;
      job.alphaPixelBytes = 2;
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
      png_set_bgr(png);
      if (colourType == PNG_COLOR_TYPE_RGB_ALPHA || colourKey) job.alphaPixelBytes = 4;
      break;
    default:
      *job.failure = Status::Fail(StatusKind::kUnsupported, "unsupported PNG colour type");
      return false;
  }
  if (Status s = CheckPictureSize(width, height, depth, *job.limits); !s) {
    *job.failure = s;
    return false;
  }
  job.passes = png_set_interlace_handling(png);
  job.interlaced = job.passes > 1;
  if (job.interlaced) {
    if (Status s = CheckWholePicture("interlaced PNG", width, height, depth); !s) {
      *job.failure = s;
      return false;
    }
  }
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  job.packedRowBytes = rowBytes;
  const bool converted = job.widen2 || job.alphaPixelBytes != 0;
  if (job.alphaPixelBytes != 0 &&
      rowBytes != size_t{width} * static_cast<size_t>(job.alphaPixelBytes)) {
    *job.failure = Status::Fail(StatusKind::kMalformed, "bad PNG row size");
    return false;
  }
  if (!converted && rowBytes > Image::StrideFor(static_cast<int>(width), depth)) {
    *job.failure = Status::Fail(StatusKind::kMalformed, "bad PNG row size");
    return false;
  }
  PictureHeader& header = *job.header;
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  header.bitsPerPixel = depth;
  FillHeader(png, info, colourType, bitDepth, header);
  // One row as libpng gives it, or every row of an interlaced picture whose rows differ.
  const size_t packedRows = !job.interlaced ? 1 : converted ? size_t{height} : 0;
  try {
    job.packed->resize(rowBytes * packedRows);
    if (job.interlaced) job.rows->resize(size_t{height});
  } catch (const std::bad_alloc&) {
    *job.failure = Status::Fail(StatusKind::kOutOfMemory, "out of memory");
    return false;
  }
  return true;
}

// Hands the rows to the sink as they are read; the rows after the plan's are still read
// (and dropped), with the end of the file, so that damage there fails as it does for the
// whole picture. Runs under RunPng's setjmp.
bool ReadRowsInOrder(PngJob& job, png_structp png) {
  RowSink& sink = *job.sink;
  const int endRow = job.plan->endRow;
  uint8_t* packed = job.packed->data();
  for (int y = 0; y < job.header->height; ++y) {
    if (y >= endRow || job.widen2 || job.alphaPixelBytes != 0) {
      png_read_row(png, packed, nullptr);
      if (y < endRow) ConvertRow(job, packed, sink.RowBuffer(y), job.header->width);
    } else {
      png_read_row(png, sink.RowBuffer(y), nullptr);
    }
    job.rowsRead = y + 1;
    if (y < endRow && !sink.RowDone(y)) {
      *job.failure = Cancelled();
      return false;
    }
  }
  return true;
}

// Every pass of an interlaced picture into the whole one (rows that differ kept as libpng
// gives them, converted after). Row by row rather than png_read_image, to know how far a file that
// ends early got. Runs under RunPng's setjmp.
void ReadPasses(PngJob& job, png_structp png) {
  const int height = job.header->height;
  std::vector<png_bytep>& rows = *job.rows;
  const size_t packedBytes = job.packedRowBytes;
  for (int y = 0; y < height; ++y) {
    rows[static_cast<size_t>(y)] = job.widen2 || job.alphaPixelBytes != 0
                                       ? job.packed->data() + static_cast<size_t>(y) * packedBytes
                                       : job.whole->RowBuffer(y);
  }
  for (int pass = 0; pass < job.passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      png_read_row(png, rows[static_cast<size_t>(y)], nullptr);
      ++job.rowsRead;
    }
  }
}

// libpng allocates an ancillary chunk's (text, profile) whole declared length before
// reading it, whatever limit it is given, so a 200-byte file naming a 2 GB chunk would get
// 2 GB. True when such a chunk, up to IEND, claims more bytes than the file has left.
// Critical chunks are left to libpng, which reads IDAT in pieces and bounds the others.
// `window(at)` gives the bytes from `at` on, as many as are at hand (8 at least, or none
// after a failed read). A run of chunks made of zeros is passed over at once: each is
// neither IEND nor past the end while it lies wholly in the file. Where one reaches the
// window's end, `zerosUpTo(at)` tells how far zeros surely go on (a hole in a sparse file).
template <typename Window, typename ZerosUpTo>
bool AncillaryChunkPastEnd(uint64_t size, const Window& window, const ZerosUpTo& zerosUpTo) {
  uint64_t at = 8;  // after the signature
  bool inZeros = false;
  while (size >= at + 8) {
    if (inZeros) {
      const uint64_t end = std::min(zerosUpTo(at), size);
      if (end >= at + 12) {
        at += (end - at) / 12 * 12;
        continue;
      }
    }
    const std::span<const uint8_t> w = window(at);
    if (w.size() < 8) return false;
    const auto zeros = static_cast<size_t>(
        std::find_if(w.begin(), w.end(), [](uint8_t b) { return b != 0; }) - w.begin());
    inZeros = zeros == w.size();
    if (zeros >= 12) {
      at += zeros / 12 * 12;
      continue;
    }
    const uint32_t length = LoadBe32(w.data());
    const uint8_t* type = w.data() + 4;
    if (std::memcmp(type, "IEND", 4) == 0) return false;
    const uint64_t left = size - at - 8;
    if (length > left || left - length < 4) return (type[0] & 0x20) != 0;
    at += 12 + uint64_t{length};
  }
  return false;
}

// Holds the setjmp; only plain locals here. Allocation failures are reported through the
// job before libpng is called again, never thrown through libpng's frames. True when the
// rows were read, or (`recovering` set) some of them before the image data ended early.
bool RunPng(PngJob& job, png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) {
    if (job.endedEarly && job.rowsRead > 0 && job.failure->ok()) {
      job.recovering = true;
      return true;
    }
    if (job.failure->ok()) {
      *job.failure = Status::Fail(
          StatusKind::kMalformed,
          std::string("bad PNG: ") + (job.endedEarly ? "file ends early" : job.message));
    }
    return false;
  }
  png_set_read_fn(png, &job, job.input.fd >= 0 ? ReadFromFile : ReadFromMemory);
  if (!ReadPngHeader(job, png, info)) return false;
  RowSink& first = job.interlaced ? *job.whole : *job.sink;
  *job.plan = RowPlan::All(*job.header);
  if (Status s = first.Begin(*job.header, *job.plan); !s) {
    *job.failure = s;
    return false;
  }
  if (job.interlaced) {
    ReadPasses(job, png);
  } else if (!ReadRowsInOrder(job, png)) {
    return false;
  }
  png_read_end(png, nullptr);
  return true;
}

// What follows the reading: an interlaced picture is handed over whole; rows of the
// plan that a file ending early did not give are handed over as zeros, as the whole
// picture holds them.
Status FinishPng(PngJob& job) {
  if (job.interlaced) {
    Image& picture = job.whole->image();
    if (job.widen2 || job.alphaPixelBytes != 0) {
      for (int y = 0; y < picture.height(); ++y) {
        ConvertRow(job, job.packed->data() + static_cast<size_t>(y) * job.packedRowBytes,
                   job.whole->RowBuffer(y), picture.width());
      }
    }
    return EmitImageRows(picture, *job.sink);
  }
  const size_t stride = Image::StrideFor(job.header->width, job.header->bitsPerPixel);
  for (int y = job.recovering ? job.rowsRead : job.plan->endRow; y < job.plan->endRow; ++y) {
    std::memset(job.sink->RowBuffer(y), 0, stride);
    if (!job.sink->RowDone(y)) return Cancelled();
  }
  return Status::Ok();
}

// The decoding of a file that starts with the PNG signature, from memory or from the file.
Status DecodePngFrom(const PngInput& input, RowSink& sink, const DecodeLimits& limits,
                     std::string* damage) {
  PictureHeader header;
  RowPlan plan;
  ImageSink whole;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> packed;
  std::vector<uint8_t> buffer;
  Status failure = Status::Ok();
  try {
    header.palette.reserve(256);
    if (input.fd >= 0) buffer.resize(kFileChunk);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  PngJob job;
  job.input = input;
  job.end = input.fd >= 0 ? input.size : input.bytes.size();
  job.buffer = &buffer;
  job.limits = &limits;
  job.sink = &sink;
  job.header = &header;
  job.plan = &plan;
  job.whole = &whole;
  job.rows = &rows;
  job.packed = &packed;
  job.failure = &failure;

  bool pastEnd = false;
  if (input.fd < 0) {
    pastEnd = AncillaryChunkPastEnd(
        job.end, [&](uint64_t at) { return input.bytes.subspan(static_cast<size_t>(at)); },
        [](uint64_t at) { return at; });
  } else {
    // The chunk headers through the read-ahead, which holds many of small chunks at once.
    pastEnd = AncillaryChunkPastEnd(
        job.end,
        [&](uint64_t at) {
          if (at < job.bufferStart || at + 8 > job.bufferStart + job.buffered) {
            size_t got = 0;
            job.buffered = 0;
            if (!ReadAt(job, at, buffer.data(), kFileChunk, got)) return std::span<const uint8_t>();
            job.bufferStart = at;
            job.buffered = got;
          }
          const auto from = static_cast<size_t>(at - job.bufferStart);
          return std::span<const uint8_t>(buffer.data() + from, job.buffered - from);
        },
        [&](uint64_t at) { return DataFrom(input.fd, at, job.end); });
    if (job.readError != 0)
      return Status::Fail(StatusKind::kIo,
                          std::string("cannot read: ") + std::strerror(job.readError));
  }
  if (pastEnd)
    return Status::Fail(StatusKind::kMalformed, "bad PNG: a chunk runs past the end of the file");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  if (!png) return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  const bool read = RunPng(job, png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) return failure;
  if (Status s = FinishPng(job); !s) return s;
  if (job.recovering && damage) *damage = "the file ends early";
  return Status::Ok();
}

}  // namespace

Status DecodePng(std::span<const uint8_t> bytes, RowSink& sink, const DecodeLimits& limits,
                 std::string* damage) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
    return Status::Fail(StatusKind::kNotThisFormat, "not a PNG");
  PngInput input;
  input.bytes = bytes;
  return DecodePngFrom(input, sink, limits, damage);
}

Status DecodePngFile(int fd, uint64_t size, RowSink& sink, const DecodeLimits& limits,
                     std::string* damage) {
  uint8_t signature[8] = {};
  const ssize_t got = ReadAt(fd, signature, sizeof signature, 0);
  if (got < 0)
    return Status::Fail(StatusKind::kIo, std::string("cannot read: ") + std::strerror(errno));
  if (size < 8 || got < 8 || png_sig_cmp(signature, 0, 8) != 0)
    return Status::Fail(StatusKind::kNotThisFormat, "not a PNG");
  PngInput input;
  input.fd = fd;
  input.size = size;
  return DecodePngFrom(input, sink, limits, damage);
}

}  // namespace pictavo
