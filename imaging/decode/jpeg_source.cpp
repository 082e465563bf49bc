#include "imaging/decode/jpeg_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <jerror.h>  // after jpeglib.h, which it needs

namespace pictavo {
namespace {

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

}  // namespace

void UseErrorManager(jpeg_decompress_struct& cinfo, ErrorManager& err) {
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnJpegError;
  err.pub.emit_message = OnJpegMessage;
  err.pub.output_message = OnJpegOutput;
  err.message[0] = '\0';
  err.damage = nullptr;
  err.onlyEndOfFile = false;
}

namespace {

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Puts the next piece of the file in the buffer. It never suspends: a read error leaves
// through the error manager, the end of the file gives an end marker and a warning.
void Refill(j_decompress_ptr cinfo) {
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
    return;
  }
  src->offset += static_cast<uint64_t>(got);
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(got);
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  Refill(cinfo);
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    Refill(cinfo);
  }
  src->next_input_byte += static_cast<size_t>(count);
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

}  // namespace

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

}  // namespace pictavo
