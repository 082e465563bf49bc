#include "imaging/decode/jpeg_tail_check.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace pictavo {
namespace {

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
  // Only the entropy data and the markers can fail the load: one iMCU column is enough of
  // the pixels. Skipping still decodes whole rows where it starts and stops (the upsampling's
  // context), and the last row is read; across the full width that was most of the check.
  JDIMENSION cropLeft = 0;
  JDIMENSION cropWidth = 1;
  jpeg_crop_scanline(&cinfo, &cropLeft, &cropWidth);
  // In steps, so that a load that ends early does not wait for the whole file; data passed
  // over leaves nothing to wait for, and each step decodes rows where it starts and stops.
  const JDIMENSION step = check.passedOver ? cinfo.output_height : 256;
  while (cinfo.output_height - cinfo.output_scanline > 1) {
    if (check.stop.load(std::memory_order_relaxed)) {
      jpeg_destroy_decompress(&cinfo);
      return;
    }
    jpeg_skip_scanlines(&cinfo, std::min(step, cinfo.output_height - cinfo.output_scanline - 1));
  }
  // Skipping to the very end would skip the end-of-file checks too: the last row is read.
  JSAMPROW row = check.row.get();
  jpeg_read_scanlines(&cinfo, &row, 1);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

void MakeCheck(TailCheck* check) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  UseErrorManager(cinfo, err);
  RunTailCheck(*check, cinfo, err);
  check->damage = err.damage;
}

}  // namespace

bool JpegTailCheck::Start(const JpegInput& input, jpeg_decompress_struct& cinfo, int endRow) {
  if (endRow >= static_cast<int>(cinfo.output_height) || jpeg_has_multiple_scans(&cinfo)) {
    return false;
  }
  // Left uninitialised: only the pages a picture writes are ever touched.
  check_.row.reset(new (std::nothrow) uint8_t[65535 * 4]);
  if (input.fd >= 0) check_.chunk.reset(new (std::nothrow) uint8_t[kFileChunk]);
  if (!check_.row || (input.fd >= 0 && !check_.chunk)) return false;
  check_.input = input;
  check_.file.buffer = check_.chunk.get();
  check_.outColorSpace = cinfo.out_color_space;
  // Without a thread the same check comes after the rows: it passes over the entropy data
  // as the thread does, where reading on in the decoder would decode all of it.
  pending_ = !thread_.Start([check = &check_] { MakeCheck(check); });
  return true;
}

void JpegTailCheck::ReadRestHere(jpeg_decompress_struct& cinfo, uint8_t* row) {
  if (cinfo.output_scanline < cinfo.output_height && !jpeg_has_multiple_scans(&cinfo)) {
    const JDIMENSION left = cinfo.output_height - cinfo.output_scanline;
    // Skipping to the very end would skip the end-of-file checks too: the last row is read.
    if (left > 1) jpeg_skip_scanlines(&cinfo, left - 1);
    JSAMPROW last = row;
    jpeg_read_scanlines(&cinfo, &last, 1);
    jpeg_finish_decompress(&cinfo);
  } else if (cinfo.output_scanline == cinfo.output_height) {
    // The rows reached the last: what follows the scan is read as the whole-picture load
    // reads it, so that damage there fails here too.
    jpeg_finish_decompress(&cinfo);
  }
}

void JpegTailCheck::Finish(bool stop) {
  if (pending_) {
    pending_ = false;
    if (!stop) MakeCheck(&check_);
    return;
  }
  if (!thread_.running()) return;
  if (stop) check_.stop = true;
  thread_.Join();
}

}  // namespace pictavo
