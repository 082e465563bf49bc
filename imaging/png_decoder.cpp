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
// 24 bits; 16-bit samples are stripped to 8 and alpha is dropped.
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>

#include "imaging/decoders.h"

namespace pictavo {
namespace {

struct PngJob {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  const DecodeLimits* limits = nullptr;
  Image* image = nullptr;
  std::vector<png_bytep>* rows = nullptr;
  std::vector<uint8_t>* packed = nullptr;  // 2-bit pictures, widened after reading
  Status* failure = nullptr;
  RowSink* sink = nullptr;  // rows go here when it takes the picture
  PictureHeader* header = nullptr;
  RowPlan* plan = nullptr;
  bool streamed = false;
  char message[128] = {};
  // What the reading got to, for a file whose image data ends early: such a file keeps
  // the rows it has (rows not read stay 0) once at least one row was read.
  bool endedEarly = false;
  bool recovering = false;
  bool streaming = false;  // rows go to the sink
  int rowsRead = 0;        // png_read_row calls that completed, every pass counted
  int colourType = 0;
  int bitDepth = 0;
  bool widen2 = false;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp text) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::strncpy(job->message, text ? text : "", sizeof job->message - 1);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}  // this program prints nothing

void ReadFromMemory(png_structp png, png_bytep data, size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  const size_t left = job->bytes.size() - job->pos;
  if (left < length) {
    // What is there is still handed over, so that the rows it holds are decoded; the zeros
    // after it then fail as damage does (a stored block of bad length, a CRC, a chunk type).
    job->endedEarly = true;
    std::memcpy(data, job->bytes.data() + job->pos, left);
    std::memset(data + left, 0, length - left);
    job->pos += left;
    return;
  }
  std::memcpy(data, job->bytes.data() + job->pos, length);
  job->pos += length;
}

void SetGreyRamp(Image& img, int levels) {
  for (int i = 0; i < levels; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
    img.SetPaletteEntry(i, Rgb{v, v, v});
  }
}

// The palette, transparency and resolution the whole picture gets below, for a sink.
// `palette` has its capacity reserved: nothing here allocates.
void FillHeader(png_structp png, png_infop info, int colourType, int bitDepth, int depth,
                PictureHeader& header) {
  header.palette.assign(static_cast<size_t>(Image::PaletteSizeFor(depth)), PaletteEntry{});
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &plte, &count);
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
      if (alphaCount == 1 && alpha[0] == 0) {
        header.transparentIndex = 0;
      } else {
        header.paletteOpacity = true;
        for (size_t i = 0; i < header.palette.size(); ++i)
          header.palette[i].reserved = i < static_cast<size_t>(alphaCount) ? alpha[i] : 255;
      }
    }
  } else if (depth <= 8) {
    const int levels = colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8 ? 1 << bitDepth : 256;
    for (int i = 0; i < levels; ++i) {
      const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
      PaletteEntry& e = header.palette[static_cast<size_t>(i)];
      e.red = e.green = e.blue = v;
    }
  }
  png_uint_32 ppmX = 0, ppmY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &ppmX, &ppmY, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
    header.dpiX = DpiFromPixelsPerMetre(ppmX);
    header.dpiY = DpiFromPixelsPerMetre(ppmY);
  }
}

// Hands the rows to the sink as they are read; the rows after the plan's are still read
// (and dropped), with the end of the file, so that damage there fails as it does for the
// whole picture. `scratch` holds one packed row. Runs under RunPng's setjmp.
bool StreamPngRows(PngJob& job, png_structp png, png_infop info, bool widen2, int width, int height,
                   png_bytep scratch) {
  RowSink& sink = *job.sink;
  const int endRow = job.plan->endRow;
  for (int y = 0; y < height; ++y) {
    if (y >= endRow || widen2) {
      png_read_row(png, scratch, nullptr);
      if (y >= endRow) continue;
      uint8_t* row = sink.RowBuffer(y);
      for (int x = 0; x < width; ++x) {
        const int v = (scratch[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        row[x >> 1] = (x & 1) ? static_cast<uint8_t>((row[x >> 1] & 0xF0) | v)
                              : static_cast<uint8_t>((row[x >> 1] & 0x0F) | (v << 4));
      }
    } else {
      png_read_row(png, sink.RowBuffer(y), nullptr);
    }
    job.rowsRead = y + 1;
    if (!sink.RowDone(y)) {
      *job.failure = Status::Fail(StatusKind::kCancelled, "cancelled");
      return false;
    }
  }
  png_read_end(png, nullptr);
  (void)info;
  return true;
}

// The plan's rows the file ended before, handed over as zeros, as the whole picture
// holds them.
bool StreamMissingRows(PngJob& job, int width, int depth) {
  RowSink& sink = *job.sink;
  const size_t stride = Image::StrideFor(width, depth);
  for (int y = job.rowsRead; y < job.plan->endRow; ++y) {
    std::memset(sink.RowBuffer(y), 0, stride);
    if (!sink.RowDone(y)) {
      *job.failure = Status::Fail(StatusKind::kCancelled, "cancelled");
      return false;
    }
  }
  return true;
}

// The whole picture once its rows are read: 2-bit rows widened, palette, resolution.
void FinishWhole(PngJob& job, png_structp png, png_infop info) {
  Image& img = *job.image;
  const int h = img.height();
  std::vector<png_bytep>& rows = *job.rows;
  if (job.widen2) {
    // Two pixels of 2 bits become two nibbles: 2-bit pictures are held as 4-bit ones.
    const int w = img.width();
    for (int i = 0; i < h; ++i) {
      const uint8_t* s = rows[static_cast<size_t>(i)];
      const int y = h - 1 - i;
      for (int x = 0; x < w; ++x) img.SetPixelIndex(x, y, (s[x >> 2] >> (6 - 2 * (x & 3))) & 3);
    }
  }

  if (job.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &plte, &count) == 0 || !plte) png_error(png, "palette missing");
    const int n = std::min(count, static_cast<int>(img.palette().size()));
    for (int i = 0; i < n; ++i)
      img.SetPaletteEntry(i, Rgb{plte[i].red, plte[i].green, plte[i].blue});
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha && alphaCount > 0) {
      if (alphaCount == 1 && alpha[0] == 0) {
        img.transparentIndex = 0;
      } else {
        img.paletteOpacity = true;
        std::span<PaletteEntry> pal = img.MutablePalette();
        for (size_t i = 0; i < pal.size(); ++i)
          pal[i].reserved = i < static_cast<size_t>(alphaCount) ? alpha[i] : 255;
      }
    }
  } else if (img.bitsPerPixel() <= 8) {
    SetGreyRamp(
        img, job.colourType == PNG_COLOR_TYPE_GRAY && job.bitDepth < 8 ? 1 << job.bitDepth : 256);
  }

  png_uint_32 ppmX = 0, ppmY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &ppmX, &ppmY, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
    img.dpiX = DpiFromPixelsPerMetre(ppmX);
    img.dpiY = DpiFromPixelsPerMetre(ppmY);
  }
}

// libpng allocates an ancillary chunk's (text, profile) whole declared length before
// reading it, whatever limit it is given, so a 200-byte file naming a 2 GB chunk would get
// 2 GB. True when such a chunk, up to IEND, claims more bytes than the file has left.
// Critical chunks are left to libpng, which reads IDAT in pieces and bounds the others.
bool AncillaryChunkPastEnd(std::span<const uint8_t> bytes) {
  size_t at = 8;  // after the signature
  while (bytes.size() >= at + 8) {
    const uint32_t length = uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
                            uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    const uint8_t* type = bytes.data() + at + 4;
    if (std::memcmp(type, "IEND", 4) == 0) return false;
    const size_t left = bytes.size() - at - 8;
    if (length > left || left - length < 4) return (type[0] & 0x20) != 0;
    at += 12 + size_t{length};
  }
  return false;
}

// Holds the setjmp; only plain locals here. Allocation failures are reported through the
// job before libpng is called again, never thrown through libpng's frames.
bool RunPng(PngJob& job, png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) {
    // Image data that ends early keeps the rows read (a palette missing now still fails:
    // its png_error comes back here with `recovering` set).
    if (job.endedEarly && job.rowsRead > 0 && !job.recovering && job.failure->ok()) {
      job.recovering = true;
      if (job.streaming) {
        const PictureHeader& header = *job.header;
        if (!StreamMissingRows(job, header.width, header.bitsPerPixel)) return false;
        job.streamed = true;
        return true;
      }
      FinishWhole(job, png, info);
      return true;
    }
    if (job.failure->ok()) {
      *job.failure = Status::Fail(
          StatusKind::kMalformed,
          std::string("bad PNG: ") + (job.endedEarly ? "file ends early" : job.message));
    }
    return false;
  }
  png_set_read_fn(png, &job, ReadFromMemory);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  job.colourType = colourType;
  job.bitDepth = bitDepth;

  int depth = 24;
  bool widen2 = false;
  if (bitDepth == 16) png_set_strip_16(png);
  switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY:
      depth = bitDepth == 16 ? 8 : bitDepth;
      if (depth == 2) {
        depth = 4;
        widen2 = true;
        job.widen2 = true;
      }
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_strip_alpha(png);
      depth = 8;
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
      png_set_strip_alpha(png);
      png_set_bgr(png);
      depth = 24;
      break;
    default:
      *job.failure = Status::Fail(StatusKind::kUnsupported, "unsupported PNG colour type");
      return false;
  }
  if (Status s = CheckPictureSize(width, height, depth, *job.limits); !s) {
    *job.failure = s;
    return false;
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  // Interlaced rows come in passes, not top to bottom: those pictures are decoded whole.
  // So are palette pictures without a palette, which fail below.
  png_colorp plteCheck = nullptr;
  int plteCount = 0;
  if (job.sink && interlace == PNG_INTERLACE_NONE &&
      (colourType != PNG_COLOR_TYPE_PALETTE ||
       (png_get_PLTE(png, info, &plteCheck, &plteCount) != 0 && plteCheck))) {
    const size_t streamRowBytes = png_get_rowbytes(png, info);
    if (!widen2 && streamRowBytes > Image::StrideFor(static_cast<int>(width), depth)) {
      *job.failure = Status::Fail(StatusKind::kMalformed, "bad PNG row size");
      return false;
    }
    PictureHeader& header = *job.header;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    header.bitsPerPixel = depth;
    FillHeader(png, info, colourType, bitDepth, depth, header);
    bool scratchReady = true;
    try {
      job.packed->resize(streamRowBytes);
    } catch (const std::bad_alloc&) {
      scratchReady = false;
    }
    if (scratchReady && job.sink->Begin(header, *job.plan)) {
      job.streaming = true;
      if (!StreamPngRows(job, png, info, widen2, static_cast<int>(width), static_cast<int>(height),
                         job.packed->data())) {
        return false;
      }
      job.streamed = true;
      return true;
    }
  }

  Image& img = *job.image;
  if (Status s = img.Create(static_cast<int>(width), static_cast<int>(height), depth); !s) {
    *job.failure = s;
    return false;
  }
  const int h = img.height();
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (!widen2 && rowBytes > img.stride()) {
    *job.failure = Status::Fail(StatusKind::kMalformed, "bad PNG row size");
    return false;
  }
  std::vector<png_bytep>& rows = *job.rows;
  try {
    rows.resize(static_cast<size_t>(h));
    if (widen2) job.packed->resize(rowBytes * static_cast<size_t>(h));
  } catch (const std::bad_alloc&) {
    *job.failure = Status::Fail(StatusKind::kOutOfMemory, "out of memory");
    return false;
  }
  // PNG rows run top to bottom; ours bottom to top.
  for (int i = 0; i < h; ++i)
    rows[static_cast<size_t>(i)] =
        widen2 ? job.packed->data() + static_cast<size_t>(i) * rowBytes : img.Row(h - 1 - i);
  // Row by row rather than png_read_image, to know how far a file that ends early got.
  for (int pass = 0; pass < passes; ++pass) {
    for (int i = 0; i < h; ++i) {
      png_read_row(png, rows[static_cast<size_t>(i)], nullptr);
      ++job.rowsRead;
    }
  }
  png_read_end(png, nullptr);
  FinishWhole(job, png, info);
  return true;
}

}  // namespace

Status DecodePng(std::span<const uint8_t> bytes, Image& out, const DecodeLimits& limits,
                 RowSink* sink, bool* streamed, std::string* damage) {
  if (streamed) *streamed = false;
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
    return Status::Fail(StatusKind::kNotThisFormat, "not a PNG");
  Image img;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> packed;
  PictureHeader header;
  RowPlan plan;
  Status failure = Status::Ok();
  try {
    header.palette.reserve(256);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  PngJob job;
  job.bytes = bytes;
  job.limits = &limits;
  job.image = &img;
  job.rows = &rows;
  job.packed = &packed;
  job.failure = &failure;
  job.sink = sink;
  job.header = &header;
  job.plan = &plan;

  if (AncillaryChunkPastEnd(bytes))
    return Status::Fail(StatusKind::kMalformed, "bad PNG: a chunk runs past the end of the file");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  if (!png) return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  const bool ok = RunPng(job, png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return failure;
  if (job.recovering && damage) *damage = "the file ends early";
  if (job.streamed) {
    if (streamed) *streamed = true;
    return Status::Ok();
  }
  out = std::move(img);
  return Status::Ok();
}

}  // namespace pictavo
