// JPEG decoder through libjpeg (the 6b interface of libjpeg-turbo).
//
// Byte layout (markers are FF xx, segment lengths big-endian and include themselves)
//   FF D8            start of image
//   FF E0 len "JFIF" density unit (0 none, 1 per inch, 2 per cm), x and y density
//   FF E1 len "Exif" the camera's data, with the orientation (see exif_orientation.h)
//   FF EE len "Adobe" transform (CMYK files written by Adobe store inverted samples)
//   FF C0..C2 len    frame: precision, height, width, components
//   FF DB/C4/DD/DA   tables, restart interval, scan header followed by entropy data
//   FF D9            end of image
// One component gives 8 bits with a grey palette, three give 24 bits, four (CMYK or
// YCCK) are converted to 24 bits. The picture is handed over upright, as its EXIF
// orientation says, unless the limits ask for the stored pixels.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <jerror.h>

#include "base/file_util.h"
#include "imaging/decode/decoders.h"
#include "imaging/decode/exif_orientation.h"
#include "imaging/decode/jpeg_coefficients.h"
#include "imaging/decode/jpeg_source.h"
#include "imaging/decode/jpeg_tail_check.h"
#include "imaging/decode/upright_sink.h"

namespace pictavo {
namespace {

// Everything the longjmp may skip lives here, made before setjmp; the function holding
// setjmp has only plain locals so that no destructor is jumped over.
struct JpegJob {
  const JpegInput* input = nullptr;
  FileSource* file = nullptr;
  const DecodeLimits* limits = nullptr;
  uint8_t* cmykRow = nullptr;  // room for the widest row of CMYK samples
  Status* failure = nullptr;
  RowSink* sink = nullptr;
  PictureHeader* header = nullptr;
  RowPlan* plan = nullptr;
  JpegCoefficientMemory* coefficients = nullptr;
  JpegTailCheck* tail = nullptr;
  UprightSink* upright = nullptr;  // between the decoder and `sink` for a turned picture
  struct ScanCounter* scans = nullptr;
};

// A progressive file with more scans than this is refused: real files have about ten, and
// each scan of a large picture with hardly any data is a pass over all of its
// coefficients (TurboJPEG's fuzzers stop at the same count).
constexpr int kMaxJpegScans = 500;

// A multi-scan file keeps every coefficient of the picture (128 bytes per 8x8 block) while
// it is read. The file's bytes have to fill them, so a few kilobytes claiming gigabytes are
// refused: up to this many bytes of coefficients per byte of file (a Huffman code takes a
// bit at least, so even a blank picture's first scan codes at most eight blocks a byte),
// and always at least the floor, never above the cap. With the scan limit this keeps a
// file of 64 KiB within a second.
constexpr uint64_t kJpegCoefficientBytesPerFileByte = 1024;
constexpr uint64_t kJpegCoefficientFloor = uint64_t{64} << 20;
constexpr uint64_t kJpegCoefficientCap = uint64_t{1} << 30;

std::string Mebibytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); }

// Stops the reading of scans at kMaxJpegScans: libjpeg calls it before each step of input.
struct ScanCounter {
  jpeg_progress_mgr pub;  // first, so that libjpeg's pointer is ours too
  Status* failure = nullptr;

  static void Check(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* self = reinterpret_cast<ScanCounter*>(cinfo->progress);
    if (cinfo->input_scan_number > kMaxJpegScans && self->failure->ok()) {
      *self->failure = Status::Fail(
          StatusKind::kTooLarge,
          "progressive JPEG has more than " + std::to_string(kMaxJpegScans) + " scans (the limit)");
      (*common->err->error_exit)(common);
    }
  }
};

// Refuses a multi-scan picture whose coefficients this file could not fill.
Status CheckCoefficientMemory(const jpeg_decompress_struct& cinfo, uint64_t fileBytes) {
  const bool buffered = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
  if (!buffered) return Status::Ok();
  uint64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    const auto roundUp = [](uint64_t v, uint64_t m) { return m == 0 ? v : (v + m - 1) / m * m; };
    blocks += roundUp(comp.width_in_blocks, static_cast<uint64_t>(comp.h_samp_factor)) *
              roundUp(comp.height_in_blocks, static_cast<uint64_t>(comp.v_samp_factor));
  }
  const uint64_t need = blocks * sizeof(JBLOCK);
  const uint64_t limit =
      std::min(kJpegCoefficientCap,
               std::max(kJpegCoefficientFloor, fileBytes * kJpegCoefficientBytesPerFileByte));
  if (need <= limit) return Status::Ok();
  return Status::Fail(StatusKind::kTooLarge,
                      "progressive JPEG of " + std::to_string(cinfo.image_width) + "x" +
                          std::to_string(cinfo.image_height) + " needs " + Mebibytes(need) +
                          " MiB for its coefficients; the limit for a file of this size is " +
                          Mebibytes(limit) + " MiB");
}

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
// A progressive file whose scans leave coefficients out (a DC-only file, or one cut off)
// is block-smoothed from the DC values two blocks around, and at the cut those are
// replicated too: two iMCUs more then (a block of a subsampled component spans an iMCU).
// Decoding stops after the plan's last row. Runs under RunJpeg's setjmp.
bool StreamJpegRows(JpegJob& job, jpeg_decompress_struct& cinfo, bool cmyk) {
  RowSink& sink = *job.sink;
  const RowPlan& plan = *job.plan;
  const int width = static_cast<int>(cinfo.output_width);
  const bool smoothed = cinfo.progressive_mode && cinfo.do_block_smoothing;
  const int margin = (smoothed ? 3 : 1) * 8 * cinfo.max_h_samp_factor;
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

// A multi-scan file's coefficients are held until every scan is read; only the blocks the
// plan's rows and columns are made from keep their values (see JpegCoefficientMemory). The
// columns are StreamJpegRows' crop, widened to whole iMCUs and then by two more iMCUs on
// each side for the two blocks block smoothing reads; the rows likewise by three iMCUs,
// for the upsampling's context rows above and below and the smoothing's two block rows.
void KeepWhatThePlanNeeds(const JpegJob& job, const jpeg_decompress_struct& cinfo) {
  const RowPlan& plan = *job.plan;
  const bool smoothed = cinfo.progressive_mode && cinfo.do_block_smoothing;
  const int margin = (smoothed ? 3 : 1) * 8 * cinfo.max_h_samp_factor;
  const auto width = static_cast<int64_t>(cinfo.image_width);
  const int64_t first = std::max<int64_t>(plan.firstColumn - margin, 0);
  const int64_t end = std::min<int64_t>(int64_t{plan.endColumn} + margin, width);
  const int64_t columnsPerIMCU = 8 * int64_t{cinfo.max_h_samp_factor};
  const int64_t rowsPerIMCU = 8 * int64_t{cinfo.max_v_samp_factor};
  const int64_t firstColumn = first / columnsPerIMCU - 2;
  const int64_t endColumn = (end + columnsPerIMCU - 1) / columnsPerIMCU + 2;
  const int64_t firstRow = plan.firstRow / rowsPerIMCU - 3;
  const int64_t endRow = (int64_t{plan.endRow} + rowsPerIMCU - 1) / rowsPerIMCU + 3;
  const auto blocks = [](int64_t iMCUs, int factor) {
    return static_cast<uint32_t>(std::clamp<int64_t>(iMCUs * factor, 0, UINT32_MAX));
  };
  for (int c = 0; c < cinfo.num_components && c < JpegCoefficientMemory::kMaxComponents; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    job.coefficients->Keep(
        c,
        KeptBlocks{blocks(firstColumn, comp.h_samp_factor), blocks(endColumn, comp.h_samp_factor),
                   blocks(firstRow, comp.v_samp_factor), blocks(endRow, comp.v_samp_factor)});
  }
}

// The output colour space and what the picture is, from the frame header: one component
// gives 8 bits with a grey palette, three give 24 bits, four (CMYK or YCCK) are converted
// to 24 bits (`cmyk` set). False with the job's failure set.
bool DescribeJpeg(JpegJob& job, jpeg_decompress_struct& cinfo, bool& cmyk) {
  int depth = 24;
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
        return false;
      }
      // Our rows are blue, green, red: libjpeg-turbo writes them so directly.
      cinfo.out_color_space = JCS_EXT_BGR;
      break;
  }
  if (Status s = CheckPictureSize(cinfo.image_width, cinfo.image_height, depth, *job.limits); !s) {
    *job.failure = s;
    return false;
  }
  const uint64_t fileBytes = job.input->fd >= 0 ? job.input->size : job.input->bytes.size();
  if (Status s = CheckCoefficientMemory(cinfo, fileBytes); !s) {
    *job.failure = s;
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
  return true;
}

// The orientation of the first EXIF block among the saved markers.
int OrientationOf(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data == nullptr) continue;
    const std::span<const uint8_t> data(m->data, m->data_length);
    if (data.size() >= 4 && std::memcmp(data.data(), "Exif", 4) == 0) return ExifOrientation(data);
  }
  return kOrientationUpright;
}

// Returns false with job.failure set, or true once the sink has its rows. The rows below
// the plan's are not made; a single-scan file is still read to its end (see
// JpegTailCheck), a multi-scan one was read whole before the first row.
bool RunJpeg(JpegJob& job, jpeg_decompress_struct& cinfo, ErrorManager& err) {
  if (setjmp(err.jump)) {
    if (job.failure->ok() && cinfo.err->msg_code == JERR_EMPTY_IMAGE) {
      // libjpeg's words blame a marker this picture does not have.
      *job.failure = Status::Fail(StatusKind::kMalformed,
                                  "bad JPEG: the frame header gives a width or height of 0");
    }
    if (job.failure->ok())
      *job.failure = Status::Fail(StatusKind::kMalformed, std::string("bad JPEG: ") + err.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  job.coefficients->Install(cinfo);
  job.scans->pub.progress_monitor = ScanCounter::Check;
  job.scans->failure = job.failure;
  cinfo.progress = &job.scans->pub;
  UseInput(cinfo, *job.input, *job.file);
  if (job.limits->applyOrientation) jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  if (job.limits->applyOrientation) {
    const int orientation = OrientationOf(cinfo);
    if (orientation != kOrientationUpright) {
      job.upright->SetOrientation(orientation);
      job.sink = job.upright;
    }
  }
  bool cmyk = false;
  bool begun = DescribeJpeg(job, cinfo, cmyk);
  if (begun) {
    *job.plan = RowPlan::All(*job.header);
    *job.failure = job.sink->Begin(*job.header, *job.plan);
    begun = job.failure->ok();
  }
  if (!begun) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  KeepWhatThePlanNeeds(job, cinfo);
  jpeg_start_decompress(&cinfo);
  const bool checking = job.tail->Start(*job.input, cinfo, job.plan->endRow);
  if (!StreamJpegRows(job, cinfo, cmyk)) {
    *job.failure = Status::Fail(StatusKind::kCancelled, "cancelled");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  job.sink->RowsComplete();
  if (!checking) JpegTailCheck::ReadRestHere(cinfo, job.cmykRow);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

Status DecodeJpegFrom(const JpegInput& input, RowSink& sink, const DecodeLimits& limits,
                      std::string* damage) {
  PictureHeader header;
  RowPlan plan;
  Status failure = Status::Ok();
  // Buffers for the widest rows a JPEG can declare, made before the code libjpeg may jump
  // out of. They are left uninitialised: only the pages a picture writes are ever touched.
  const auto buffer = [](size_t bytes) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]);
  };
  std::unique_ptr<uint8_t[]> cmykRow = buffer(65535 * 4);
  std::unique_ptr<uint8_t[]> chunk = input.fd >= 0 ? buffer(kFileChunk) : nullptr;
  if (!cmykRow || (input.fd >= 0 && !chunk))
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  try {
    header.palette.reserve(256);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  FileSource file;
  file.buffer = chunk.get();
  JpegCoefficientMemory coefficients;
  JpegTailCheck tail;
  UprightSink upright(sink);
  ScanCounter scans{};
  JpegJob job{&input,  &file, &limits,       cmykRow.get(), &failure, &sink,
              &header, &plan, &coefficients, &tail,         &upright, &scans};
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  UseErrorManager(cinfo, err);
  const bool decoded = RunJpeg(job, cinfo, err);
  // A failure above the plan's last row is the first the whole picture meets; after that,
  // the tail's is.
  tail.Finish(!decoded);
  const int readError = file.readError != 0 ? file.readError : tail.readError();
  if (readError != 0) {
    return Status::Fail(StatusKind::kIo, std::string("cannot read: ") + std::strerror(readError));
  }
  if (decoded && tail.failed()) {
    return Status::Fail(StatusKind::kMalformed, std::string("bad JPEG: ") + tail.message());
  }
  if (!decoded) return failure;
  if (upright.cancelled()) return Status::Fail(StatusKind::kCancelled, "cancelled");
  // The rows were decoded before the tail was: their damage is met first.
  const char* met = err.damage != nullptr ? err.damage : tail.damage();
  if (damage && met) *damage = met;
  return Status::Ok();
}

}  // namespace

Status DecodeJpeg(std::span<const uint8_t> bytes, RowSink& sink, const DecodeLimits& limits,
                  std::string* damage) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
    return Status::Fail(StatusKind::kNotThisFormat, "not a JPEG");
  JpegInput input;
  input.bytes = bytes;
  return DecodeJpegFrom(input, sink, limits, damage);
}

Status DecodeJpegFile(int fd, uint64_t size, RowSink& sink, const DecodeLimits& limits,
                      std::string* damage) {
  uint8_t magic[3] = {};
  const ssize_t got = ReadAt(fd, magic, sizeof magic, 0);
  if (got < 0)
    return Status::Fail(StatusKind::kIo, std::string("cannot read: ") + std::strerror(errno));
  if (size < 3 || got < 3 || magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF)
    return Status::Fail(StatusKind::kNotThisFormat, "not a JPEG");
  JpegInput input;
  input.fd = fd;
  input.size = size;
  return DecodeJpegFrom(input, sink, limits, damage);
}

}  // namespace pictavo
