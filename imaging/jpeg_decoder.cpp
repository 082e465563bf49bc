// JPEG decoder through libjpeg (the 6b interface of libjpeg-turbo).
//
// Byte layout (markers are FF xx, segment lengths big-endian and include themselves)
//   FF D8            start of image
//   FF E0 len "JFIF" density unit (0 none, 1 per inch, 2 per cm), x and y density
//   FF EE len "Adobe" transform (CMYK files written by Adobe store inverted samples)
//   FF C0..C2 len    frame: precision, height, width, components
//   FF DB/C4/DD/DA   tables, restart interval, scan header followed by entropy data
//   FF D9            end of image
// One component gives 8 bits with a grey palette, three give 24 bits, four (CMYK or
// YCCK) are converted to 24 bits.
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "imaging/decoders.h"
#include "imaging/jpeg_coefficients.h"

namespace pictavo {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;  // first, so that libjpeg's pointer is ours too
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// libjpeg prints warnings and trace messages by default; this program shows none.
void OnJpegMessage(j_common_ptr, int) {}
void OnJpegOutput(j_common_ptr) {}

// A single-scan file read from its start to its end without making pixels, as the
// whole-picture path reads it, to learn whether that ends in an error. It runs on another
// thread while the rows the sink wants are decoded, so that damage below those rows still
// fails the load without the wait of reading there after them.
struct TailCheck {
  std::span<const uint8_t> bytes;
  J_COLOR_SPACE outColorSpace = JCS_UNKNOWN;
  std::vector<uint8_t> row;  // the last row lands here
  std::atomic<bool> stop{false};
  bool failed = false;
  bool finished = false;  // false when stopped before the end
  char message[JMSG_LENGTH_MAX] = {};
};

// Under its own setjmp; plain locals only.
void RunTailCheck(TailCheck& check, jpeg_decompress_struct& cinfo, ErrorManager& err) {
  if (setjmp(err.jump)) {
    check.failed = true;
    std::memcpy(check.message, err.message, sizeof check.message);
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, check.bytes.data(), static_cast<unsigned long>(check.bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = check.outColorSpace;
  jpeg_start_decompress(&cinfo);
  // In steps, so that a load that ends early does not wait for the whole file.
  constexpr JDIMENSION kStep = 256;
  while (cinfo.output_height - cinfo.output_scanline > 1) {
    if (check.stop.load(std::memory_order_relaxed)) {
      jpeg_destroy_decompress(&cinfo);
      return;
    }
    jpeg_skip_scanlines(&cinfo, std::min(kStep, cinfo.output_height - cinfo.output_scanline - 1));
  }
  // Skipping to the very end would skip the end-of-file checks too: the last row is read.
  JSAMPROW row = check.row.data();
  jpeg_read_scanlines(&cinfo, &row, 1);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  check.finished = true;
}

void TailCheckThread(TailCheck* check) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnJpegError;
  err.pub.emit_message = OnJpegMessage;
  err.pub.output_message = OnJpegOutput;
  err.message[0] = '\0';
  RunTailCheck(*check, cinfo, err);
}

// Everything the longjmp may skip lives here, made before setjmp; the function holding
// setjmp has only plain locals so that no destructor is jumped over.
struct JpegJob {
  std::span<const uint8_t> bytes;
  const DecodeLimits* limits = nullptr;
  Image* image = nullptr;
  std::vector<JSAMPROW>* rows = nullptr;
  std::vector<uint8_t>* cmykRow = nullptr;
  Status* failure = nullptr;
  RowSink* sink = nullptr;  // rows go here when it takes the picture
  PictureHeader* header = nullptr;
  RowPlan* plan = nullptr;
  JpegCoefficientMemory* coefficients = nullptr;
  TailCheck* tail = nullptr;
  std::thread* tailThread = nullptr;
  bool streamed = false;
};

uint8_t Mul255(unsigned a, unsigned b) {
  const unsigned t = a * b + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// `count` CMYK samples to blue, green, red.
void CmykToBgr(const uint8_t* s, uint8_t* d, int count, bool inverted) {
  for (int x = 0; x < count; ++x, s += 4, d += 3) {
    unsigned c = s[0], m = s[1], y = s[2], k = s[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    d[0] = Mul255(y, k);
    d[1] = Mul255(m, k);
    d[2] = Mul255(c, k);
  }
}

// Hands the plan's rows to the sink, decoding only the columns it reads: libjpeg-turbo's
// cropping decodes whole iMCU columns from an aligned left edge, but the chroma upsampling
// at the cut edges sees replicated samples instead of the neighbours, so an iMCU's width
// more than the sink reads is decoded on each side, and the edge pixels are never read.
// Decoding stops after the plan's last row. Runs under RunJpeg's setjmp.
bool StreamJpegRows(JpegJob& job, jpeg_decompress_struct& cinfo, bool cmyk) {
  RowSink& sink = *job.sink;
  const RowPlan& plan = *job.plan;
  const int width = static_cast<int>(cinfo.output_width);
  const int margin = 8 * cinfo.max_h_samp_factor;
  const int first = std::max(plan.firstColumn - margin, 0);
  const int end = std::min(plan.endColumn + margin, width);
  JDIMENSION xoffset = static_cast<JDIMENSION>(first);
  JDIMENSION cropWidth = static_cast<JDIMENSION>(end - first);
  if (first > 0 || end < width) jpeg_crop_scanline(&cinfo, &xoffset, &cropWidth);
  // Rows above the plan's are entropy-decoded only (the rows after them come out as in a
  // whole decode: libjpeg-turbo decodes the context rows upsampling needs).
  if (plan.firstRow > 0) jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(plan.firstRow));
  if (!cmyk) {
    const size_t pixelBytes = static_cast<size_t>(cinfo.output_components);
    while (cinfo.output_scanline < static_cast<JDIMENSION>(plan.endRow)) {
      const int y = static_cast<int>(cinfo.output_scanline);
      JSAMPROW row = sink.RowBuffer(y) + pixelBytes * xoffset;
      jpeg_read_scanlines(&cinfo, &row, 1);
      if (!sink.RowDone(y)) return false;
    }
  } else {
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < static_cast<JDIMENSION>(plan.endRow)) {
      const int y = static_cast<int>(cinfo.output_scanline);
      JSAMPROW row = job.cmykRow->data();
      jpeg_read_scanlines(&cinfo, &row, 1);
      CmykToBgr(row, sink.RowBuffer(y) + 3 * size_t{xoffset}, static_cast<int>(cropWidth),
                inverted);
      if (!sink.RowDone(y)) return false;
    }
  }
  return true;
}

// Starts the tail check when the plan stops above the last row of a single-scan file;
// false when there is no thread to spare.
bool StartTailCheck(JpegJob& job, jpeg_decompress_struct& cinfo) {
  if (job.plan->endRow >= static_cast<int>(cinfo.output_height) ||
      jpeg_has_multiple_scans(&cinfo)) {
    return false;
  }
  job.tail->bytes = job.bytes;
  job.tail->outColorSpace = cinfo.out_color_space;
  try {
    *job.tailThread = std::thread(TailCheckThread, job.tail);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// Returns false with job.failure set, or true with job.image holding the picture.
bool RunJpeg(JpegJob& job, jpeg_decompress_struct& cinfo, ErrorManager& err) {
  if (setjmp(err.jump)) {
    if (job.failure->ok())
      *job.failure = Status::Fail(StatusKind::kMalformed, std::string("bad JPEG: ") + err.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  job.coefficients->Install(cinfo);
  jpeg_mem_src(&cinfo, job.bytes.data(), static_cast<unsigned long>(job.bytes.size()));
  jpeg_read_header(&cinfo, TRUE);

  int depth = 24;
  bool cmyk = false;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo.out_color_space = JCS_GRAYSCALE;
      depth = 8;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default:
      if (cinfo.num_components != 3) {
        *job.failure = Status::Fail(StatusKind::kUnsupported, "unsupported JPEG colour layout");
        jpeg_destroy_decompress(&cinfo);
        return false;
      }
      // Our rows are blue, green, red: libjpeg-turbo writes them so directly.
      cinfo.out_color_space = JCS_EXT_BGR;
      break;
  }
  if (Status s = CheckPictureSize(cinfo.image_width, cinfo.image_height, depth, *job.limits); !s) {
    *job.failure = s;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  PictureHeader& header = *job.header;
  header.width = static_cast<int>(cinfo.image_width);
  header.height = static_cast<int>(cinfo.image_height);
  header.bitsPerPixel = depth;
  if (depth == 8) {
    // Capacity reserved by the caller: no allocation here.
    header.palette.resize(256);
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      header.palette[static_cast<size_t>(i)] = PaletteEntry{v, v, v, 0};
    }
  }
  if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
    if (cinfo.density_unit == 1) {
      header.dpiX = cinfo.X_density;
      header.dpiY = cinfo.Y_density;
    } else if (cinfo.density_unit == 2) {
      header.dpiX = cinfo.X_density * 2.54;
      header.dpiY = cinfo.Y_density * 2.54;
    }
  }
  if (job.sink && job.sink->Begin(header, *job.plan)) {
    jpeg_start_decompress(&cinfo);
    // The rows below the plan's are not made. A single-scan file is still read to its
    // end, without making pixels, so that damage after the scan fails the load as it
    // fails the whole-picture one (a multi-scan file was read whole before the first row):
    // on another thread from the start where one is free, else here after the rows.
    const bool checking = StartTailCheck(job, cinfo);
    if (!StreamJpegRows(job, cinfo, cmyk)) {
      *job.failure = Status::Fail(StatusKind::kCancelled, "cancelled");
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    job.sink->RowsComplete();
    if (!checking && cinfo.output_scanline < cinfo.output_height &&
        !jpeg_has_multiple_scans(&cinfo)) {
      const JDIMENSION left = cinfo.output_height - cinfo.output_scanline;
      // Skipping to the very end would skip the end-of-file checks too: the last row is
      // read.
      if (left > 1) jpeg_skip_scanlines(&cinfo, left - 1);
      JSAMPROW row = job.cmykRow->data();
      jpeg_read_scanlines(&cinfo, &row, 1);
      jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    job.streamed = true;
    return true;
  }

  Image& img = *job.image;
  if (Status s = img.Create(static_cast<int>(cinfo.image_width),
                            static_cast<int>(cinfo.image_height), depth);
      !s) {
    *job.failure = s;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (depth == 8)
    for (int i = 0; i < 256; ++i)
      img.SetPaletteEntry(
          i, Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  img.dpiX = header.dpiX;
  img.dpiY = header.dpiY;

  jpeg_start_decompress(&cinfo);
  const int h = img.height();
  if (!cmyk) {
    // Scanline i (from the top) is row h - 1 - i of our bottom-up storage.
    std::vector<JSAMPROW>& rows = *job.rows;
    rows.resize(static_cast<size_t>(h));  // cannot throw: capacity reserved by the caller
    for (int i = 0; i < h; ++i) rows[static_cast<size_t>(i)] = img.Row(h - 1 - i);
    while (cinfo.output_scanline < cinfo.output_height) {
      const JDIMENSION done = cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, rows.data() + done, cinfo.output_height - done);
    }
  } else {
    // Adobe writes CMYK inverted (255 = no ink); plain CMYK files store ink amounts.
    const bool inverted = cinfo.saw_Adobe_marker;
    uint8_t* buf = job.cmykRow->data();
    const int w = img.width();
    while (cinfo.output_scanline < cinfo.output_height) {
      uint8_t* d = img.Row(h - 1 - static_cast<int>(cinfo.output_scanline));
      JSAMPROW row = buf;
      jpeg_read_scanlines(&cinfo, &row, 1);
      CmykToBgr(buf, d, w, inverted);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

Status DecodeJpeg(std::span<const uint8_t> bytes, Image& out, const DecodeLimits& limits,
                  RowSink* sink, bool* streamed) {
  if (streamed) *streamed = false;
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
    return Status::Fail(StatusKind::kNotThisFormat, "not a JPEG");
  Image img;
  std::vector<JSAMPROW> rows;
  std::vector<uint8_t> cmykRow;
  PictureHeader header;
  RowPlan plan;
  Status failure = Status::Ok();
  try {
    header.palette.reserve(256);
    // The largest width and height a JPEG can declare; reserving here keeps every
    // allocation outside the code that libjpeg may jump out of.
    rows.reserve(65535);
    cmykRow.resize(65535 * 4);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  JpegCoefficientMemory coefficients;
  TailCheck tail;
  std::thread tailThread;
  if (sink) {
    try {
      tail.row.resize(65535 * 4);
    } catch (const std::bad_alloc&) {
      return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
    }
  }
  JpegJob job{bytes, &limits, &img,  &rows,         &cmykRow, &failure,
              sink,  &header, &plan, &coefficients, &tail,    &tailThread};
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnJpegError;
  err.pub.emit_message = OnJpegMessage;
  err.pub.output_message = OnJpegOutput;
  err.message[0] = '\0';
  const bool decoded = RunJpeg(job, cinfo, err);
  if (tailThread.joinable()) {
    // A failure above the plan's last row is the first the whole picture meets; after
    // that, the tail's is.
    if (!decoded) tail.stop = true;
    tailThread.join();
    if (decoded && tail.failed) {
      return Status::Fail(StatusKind::kMalformed, std::string("bad JPEG: ") + tail.message);
    }
  }
  if (!decoded) return failure;
  if (job.streamed) {
    if (streamed) *streamed = true;
    return Status::Ok();
  }
  out = std::move(img);
  return Status::Ok();
}

}  // namespace pictavo
