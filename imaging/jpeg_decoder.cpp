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
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include <jerror.h>  // after jpeglib.h, which it needs

#include "imaging/decoders.h"
#include "imaging/jpeg_coefficients.h"

namespace pictavo {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;  // first, so that libjpeg's pointer is ours too
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  const char* damage = nullptr;  // the first damage a warning told of
  // Only an early end of the file counts as damage: set where the scan's data was passed
  // over, which makes the decoder warn of missing data that is not missing.
  bool onlyEndOfFile = false;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// What a libjpeg warning says about the file, or nullptr for one that tells of no damage
// to the picture (an unknown JFIF version, an odd colour transform note).
const char* DamageOf(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
      return "the file ends early";
    case JWRN_HIT_MARKER:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      return "the picture data is corrupt";
    default:
      return nullptr;
  }
}

// libjpeg prints warnings and trace messages by default; this program shows none, but a
// warning that the data is damaged is kept (level -1 is a warning).
void OnJpegMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level != -1 || err->damage != nullptr) return;
  const int code = cinfo->err->msg_code;
  if (!err->onlyEndOfFile || code == JWRN_JPEG_EOF) err->damage = DamageOf(code);
}
void OnJpegOutput(j_common_ptr) {}

void UseErrorManager(jpeg_decompress_struct& cinfo, ErrorManager& err) {
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnJpegError;
  err.pub.emit_message = OnJpegMessage;
  err.pub.output_message = OnJpegOutput;
  err.message[0] = '\0';
  err.damage = nullptr;
  err.onlyEndOfFile = false;
}

// Where the compressed bytes come from: memory, or a file read in small pieces (a photo's
// whole file in fresh memory costs more to fault in than to decode a good part of it).
struct JpegInput {
  std::span<const uint8_t> bytes;
  int fd = -1;  // when >= 0, the file's first `size` bytes are read instead
  uint64_t size = 0;
};

constexpr size_t kFileChunk = 64 * 1024;

// A source reading the file with pread from its own offset (so that two decompressors can
// share the descriptor) and, at the end, behaving as libjpeg's memory source does: a
// warning and an inserted end-of-image marker, so the same bytes decode the same way.
struct FileSource {
  jpeg_source_mgr pub;  // first, so that libjpeg's pointer is ours too
  int fd = -1;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint8_t* buffer = nullptr;  // kFileChunk bytes
  int readError = 0;          // errno of a failed read
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<FileSource*>(cinfo->src);
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  ssize_t got = 0;
  if (src->offset < src->size) {
    const auto want = static_cast<size_t>(std::min<uint64_t>(kFileChunk, src->size - src->offset));
    do {
      got = ::pread(src->fd, src->buffer, want, static_cast<off_t>(src->offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      src->readError = errno;
      cinfo->err->msg_code = JERR_FILE_READ;
      (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
  }
  if (got <= 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kEnd;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  src->offset += static_cast<uint64_t>(got);
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(got);
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    (void)(*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += static_cast<size_t>(count);
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

// Sets the decompressor's source; `file` (with its buffer) must outlive it.
void UseInput(jpeg_decompress_struct& cinfo, const JpegInput& input, FileSource& file) {
  if (input.fd < 0) {
    jpeg_mem_src(&cinfo, input.bytes.data(), static_cast<unsigned long>(input.bytes.size()));
    return;
  }
  file.fd = input.fd;
  file.size = input.size;
  file.offset = 0;
  file.pub.init_source = InitSource;
  file.pub.fill_input_buffer = FillInputBuffer;
  file.pub.skip_input_data = SkipInputData;
  file.pub.resync_to_restart = jpeg_resync_to_restart;
  file.pub.term_source = TermSource;
  file.pub.bytes_in_buffer = 0;
  file.pub.next_input_byte = nullptr;
  cinfo.src = &file.pub;
}

// A single-scan file read from its start to its end without making pixels, as the
// whole-picture path reads it, to learn whether that ends in an error. It runs on another
// thread while the rows the sink wants are decoded, so that damage below those rows still
// fails the load without the wait of reading there after them.
struct TailCheck {
  JpegInput input;
  FileSource file;
  std::unique_ptr<uint8_t[]> chunk;  // the file source's buffer
  J_COLOR_SPACE outColorSpace = JCS_UNKNOWN;
  std::unique_ptr<uint8_t[]> row;  // the last row lands here
  std::atomic<bool> stop{false};
  bool failed = false;
  char message[JMSG_LENGTH_MAX] = {};
  const char* damage = nullptr;  // as ErrorManager's
  bool passedOver = false;       // PassOverScan went straight to the first marker
};

// Reads the input from `from` on and calls `visit(start, code)` for each marker, as
// libjpeg finds markers: an FF, any further FFs, then a byte other than 0 (FF 00 is a data
// byte); `start` is the run's first FF. Stops when `visit` returns false. At the end of the
// input `visit(end, 0)` is called, `end` being an FF run that ends the input, if any. False
// when the file cannot be read (readError set) or the check is stopped.
template <typename Visit>
bool ScanMarkers(TailCheck& check, uint64_t from, const Visit& visit) {
  const JpegInput& input = check.input;
  const uint64_t size = input.fd >= 0 ? input.size : input.bytes.size();
  uint64_t runStart = size;  // the first FF of the run being read, if any
  for (uint64_t at = from; at < size;) {
    if (check.stop.load(std::memory_order_relaxed)) return false;
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    if (input.fd >= 0) {
      const auto want = static_cast<size_t>(std::min<uint64_t>(kFileChunk, size - at));
      ssize_t got = 0;
      do {
        got = ::pread(input.fd, check.file.buffer, want, static_cast<off_t>(at));
      } while (got < 0 && errno == EINTR);
      if (got < 0) {
        check.file.readError = errno;
        return false;
      }
      if (got == 0) break;  // the file became shorter: its end comes here
      bytes = check.file.buffer;
      count = static_cast<size_t>(got);
    } else {
      bytes = input.bytes.data() + at;
      count = static_cast<size_t>(size - at);
    }
    for (size_t i = 0; i < count; ++i) {
      if (runStart == size) {
        const void* ff = std::memchr(bytes + i, 0xFF, count - i);
        if (ff == nullptr) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(ff) - bytes);
        runStart = at + i;
      } else if (bytes[i] != 0xFF) {
        if (bytes[i] != 0 && !visit(runStart, bytes[i])) return true;
        runStart = size;  // FF 00 is data; after a marker, its segment or data follows
      }
    }
    at += count;
  }
  visit(runStart, 0);
  return true;
}

// How many restart markers a whole scan holds: one between each two intervals.
uint64_t RestartsInScan(const jpeg_decompress_struct& cinfo) {
  uint64_t perRow = 0;
  uint64_t rows = 0;
  if (cinfo.comps_in_scan == 1) {
    perRow = cinfo.cur_comp_info[0]->width_in_blocks;
    rows = cinfo.cur_comp_info[0]->height_in_blocks;
  } else {
    const auto across = static_cast<uint64_t>(cinfo.max_h_samp_factor) * DCTSIZE;
    const auto down = static_cast<uint64_t>(cinfo.max_v_samp_factor) * DCTSIZE;
    perRow = (cinfo.image_width + across - 1) / across;
    rows = (cinfo.image_height + down - 1) / down;
  }
  const uint64_t intervals = (perRow * rows + cinfo.restart_interval - 1) / cinfo.restart_interval;
  return intervals > 0 ? intervals - 1 : 0;
}

// In a Huffman-coded scan nothing the entropy data holds is an error: damage gives
// warnings and grey blocks, and the decoder stops at the first marker it meets, which is
// read once the scan is over. So the check may go straight to the first marker after the
// scan header: with no data before it, the scan comes out grey at once, and the end of the
// file is read as after the real data. A scan with restart intervals is read that way only
// when its restart markers are all there, in order, with no other marker among them: each
// interval then starts at its marker whatever its data holds, and the first other marker
// is again the first read after the scan (the check's own decoder is then told of no
// intervals, so that it does not look for their markers). Other files are read through.
bool PassOverScan(TailCheck& check, jpeg_decompress_struct& cinfo) {
  if (cinfo.arith_code) return true;
  const JpegInput& input = check.input;
  const uint64_t scanStart =
      input.fd >= 0 ? check.file.offset - cinfo.src->bytes_in_buffer
                    : static_cast<uint64_t>(cinfo.src->next_input_byte - input.bytes.data());
  const uint64_t restarts = cinfo.restart_interval != 0 ? RestartsInScan(cinfo) : 0;
  uint64_t seen = 0;
  bool inOrder = true;
  uint64_t resumeAt = 0;
  const bool scanned = ScanMarkers(check, scanStart, [&](uint64_t start, int code) {
    const bool restart = code >= JPEG_RST0 && code <= JPEG_RST0 + 7;
    if (code != 0 && seen < restarts) {
      inOrder = restart && code == JPEG_RST0 + static_cast<int>(seen % 8);
      ++seen;
      return inOrder;
    }
    inOrder = seen == restarts && !restart;
    resumeAt = start;
    return false;
  });
  if (!scanned) return false;
  if (inOrder) cinfo.restart_interval = 0;
  check.passedOver = inOrder;
  if (input.fd >= 0) {
    // The scan read through the source's buffer: the source reads again from where the
    // decoder goes on, the first marker or (read through) the scan's start.
    check.file.offset = inOrder ? resumeAt : scanStart;
    cinfo.src->next_input_byte = nullptr;
    cinfo.src->bytes_in_buffer = 0;
  } else if (inOrder) {
    cinfo.src->next_input_byte = input.bytes.data() + resumeAt;
    cinfo.src->bytes_in_buffer = static_cast<size_t>(input.bytes.size() - resumeAt);
  }
  return true;
}

// Under its own setjmp; plain locals only.
void RunTailCheck(TailCheck& check, jpeg_decompress_struct& cinfo, ErrorManager& err) {
  if (setjmp(err.jump)) {
    check.failed = true;
    std::memcpy(check.message, err.message, sizeof check.message);
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  jpeg_create_decompress(&cinfo);
  UseInput(cinfo, check.input, check.file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = check.outColorSpace;
  if (!PassOverScan(check, cinfo)) {
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  // Damage inside data passed over is not seen: the rows the load keeps were decoded
  // before, and a picture that is whole there is not flagged for rows it does not use.
  err.onlyEndOfFile = check.passedOver;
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
  JSAMPROW row = check.row.get();
  jpeg_read_scanlines(&cinfo, &row, 1);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

void TailCheckThread(TailCheck* check) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  UseErrorManager(cinfo, err);
  RunTailCheck(*check, cinfo, err);
  check->damage = err.damage;
}

// Everything the longjmp may skip lives here, made before setjmp; the function holding
// setjmp has only plain locals so that no destructor is jumped over.
struct JpegJob {
  const JpegInput* input = nullptr;
  FileSource* file = nullptr;
  const DecodeLimits* limits = nullptr;
  Image* image = nullptr;
  std::vector<JSAMPROW>* rows = nullptr;
  uint8_t* cmykRow = nullptr;  // room for the widest row of CMYK samples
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
  const size_t pixelBytes = static_cast<size_t>(cinfo.output_components);
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < static_cast<JDIMENSION>(plan.endRow)) {
    const int y = static_cast<int>(cinfo.output_scanline);
    if (!cmyk) {
      JSAMPROW row = sink.RowBuffer(y) + pixelBytes * xoffset;
      jpeg_read_scanlines(&cinfo, &row, 1);
    } else {
      JSAMPROW row = job.cmykRow;
      jpeg_read_scanlines(&cinfo, &row, 1);
      CmykToBgr(row, sink.RowBuffer(y) + 3 * size_t{xoffset}, static_cast<int>(cropWidth),
                inverted);
    }
    if (!sink.RowDone(y)) return false;
    // Rows the sink does not read skip the colour conversion (and, a whole row group of
    // them, the inverse DCT); the rows after them come out the same.
    const int next = std::min(sink.NextRow(y + 1), plan.endRow);
    if (next > y + 1) jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(next - (y + 1)));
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
  job.tail->input = *job.input;
  job.tail->file.buffer = job.tail->chunk.get();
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
  UseInput(cinfo, *job.input, *job.file);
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
      JSAMPROW row = job.cmykRow;
      jpeg_read_scanlines(&cinfo, &row, 1);
      jpeg_finish_decompress(&cinfo);
    } else if (cinfo.output_scanline == cinfo.output_height) {
      // The plan reached the last row: what follows the scan is read as the whole-picture
      // load reads it, so that damage there fails here too.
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
    uint8_t* buf = job.cmykRow;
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

namespace {

Status DecodeJpegFrom(const JpegInput& input, Image& out, const DecodeLimits& limits, RowSink* sink,
                      bool* streamed, std::string* damage) {
  if (streamed) *streamed = false;
  Image img;
  std::vector<JSAMPROW> rows;
  PictureHeader header;
  RowPlan plan;
  Status failure = Status::Ok();
  TailCheck tail;
  // Buffers for the widest rows a JPEG can declare, made before the code libjpeg may jump
  // out of. They are left uninitialised: only the pages a picture writes are ever touched.
  const auto buffer = [](size_t bytes) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]);
  };
  std::unique_ptr<uint8_t[]> cmykRow = buffer(65535 * 4);
  std::unique_ptr<uint8_t[]> chunk = input.fd >= 0 ? buffer(kFileChunk) : nullptr;
  if (sink) {
    tail.row = buffer(65535 * 4);
    if (input.fd >= 0) tail.chunk = buffer(kFileChunk);
  }
  const bool buffersMade =
      cmykRow && (input.fd < 0 || chunk) && (!sink || (tail.row && (input.fd < 0 || tail.chunk)));
  if (!buffersMade) return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  try {
    header.palette.reserve(256);
    rows.reserve(65535);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  FileSource file;
  file.buffer = chunk.get();
  JpegCoefficientMemory coefficients;
  std::thread tailThread;
  JpegJob job{&input, &file,   &limits, &img,          &rows, cmykRow.get(), &failure,
              sink,   &header, &plan,   &coefficients, &tail, &tailThread};
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  UseErrorManager(cinfo, err);
  const bool decoded = RunJpeg(job, cinfo, err);
  if (tailThread.joinable()) {
    // A failure above the plan's last row is the first the whole picture meets; after
    // that, the tail's is.
    if (!decoded) tail.stop = true;
    tailThread.join();
  }
  const int readError = file.readError != 0 ? file.readError : tail.file.readError;
  if (readError != 0) {
    return Status::Fail(StatusKind::kIo, std::string("cannot read: ") + std::strerror(readError));
  }
  if (decoded && tail.failed) {
    return Status::Fail(StatusKind::kMalformed, std::string("bad JPEG: ") + tail.message);
  }
  if (!decoded) return failure;
  // The rows were decoded before the tail was: their damage is met first.
  const char* met = err.damage != nullptr ? err.damage : tail.damage;
  if (damage && met) *damage = met;
  if (job.streamed) {
    if (streamed) *streamed = true;
    return Status::Ok();
  }
  out = std::move(img);
  return Status::Ok();
}

}  // namespace

Status DecodeJpeg(std::span<const uint8_t> bytes, Image& out, const DecodeLimits& limits,
                  RowSink* sink, bool* streamed, std::string* damage) {
  if (streamed) *streamed = false;
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
    return Status::Fail(StatusKind::kNotThisFormat, "not a JPEG");
  JpegInput input;
  input.bytes = bytes;
  return DecodeJpegFrom(input, out, limits, sink, streamed, damage);
}

Status DecodeJpegFile(int fd, uint64_t size, Image& out, const DecodeLimits& limits, RowSink* sink,
                      bool* streamed, std::string* damage) {
  if (streamed) *streamed = false;
  uint8_t magic[3] = {};
  ssize_t got = 0;
  do {
    got = ::pread(fd, magic, sizeof magic, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0)
    return Status::Fail(StatusKind::kIo, std::string("cannot read: ") + std::strerror(errno));
  if (size < 3 || got < 3 || magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF)
    return Status::Fail(StatusKind::kNotThisFormat, "not a JPEG");
  JpegInput input;
  input.fd = fd;
  input.size = size;
  return DecodeJpegFrom(input, out, limits, sink, streamed, damage);
}

}  // namespace pictavo
