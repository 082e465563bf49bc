/*
 * Encodes a layout's samples with libjpeg into a growing memory buffer and returns the bytes as a
 * vector. libjpeg's error callback may not return, so it jumps back into MakeJpeg, which leaves
 * the encoding at that point. Success and failure then share the same clean-up, and the exception
 * is thrown only after it.
 */
#include "support/jpeg_fixture.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace pictavo::fixtures {

namespace {
struct JpegFailure {
  // Must stay the first member: cinfo->err points at it, and the callback casts that pointer back
  // to the whole struct.
  jpeg_error_mgr pub;
  jmp_buf jump;
};
[[noreturn]] void OnJpegFixtureError(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegFailure*>(cinfo->err)->jump, 1);
}
}  // namespace

std::vector<uint8_t> MakeJpeg(const JpegSpec& layout) {
  const size_t components = static_cast<size_t>(layout.components);
  std::vector<uint8_t> row(static_cast<size_t>(layout.width) * components);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct cinfo;
  JpegFailure err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnJpegFixtureError;
  volatile bool failed = false;
  if (setjmp(err.jump)) {
    failed = true;
  } else {
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(layout.width);
    cinfo.image_height = static_cast<JDIMENSION>(layout.height);
    cinfo.input_components = layout.components;
    cinfo.in_color_space = layout.components == 1   ? JCS_GRAYSCALE
                           : layout.components == 4 ? JCS_CMYK
                                                    : JCS_RGB;
    // Derives the stored colour space from in_color_space, so it follows the fields above and
    // precedes the overrides below, which it would reset.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, layout.quality, TRUE);
    if (layout.components == 4 && !layout.adobeMarker) cinfo.write_Adobe_marker = FALSE;
    if (layout.components == 3) {
      cinfo.comp_info[0].h_samp_factor = layout.lumaH;
      cinfo.comp_info[0].v_samp_factor = layout.lumaV;
    }
    cinfo.restart_in_rows = layout.restartRows;
    if (layout.progressive) jpeg_simple_progression(&cinfo);
    jpeg_scan_info dcScan{};  // read by jpeg_start_compress, within this block
    if (layout.dcOnly) {      // a scan of the DC alone makes libjpeg write a progressive file
      // Ss, Se, Ah and Al stay zero: coefficient 0 alone, at full precision.
      dcScan.comps_in_scan = cinfo.num_components;
      for (int c = 0; c < cinfo.num_components; ++c) dcScan.component_index[c] = c;
      cinfo.scan_info = &dcScan;
      cinfo.num_scans = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
    if (!layout.app1.empty()) {
      jpeg_write_marker(&cinfo, JPEG_APP0 + 1, layout.app1.data(),
                        static_cast<unsigned>(layout.app1.size()));
    }
    for (int y = 0; y < layout.height; ++y) {
      for (int x = 0; x < layout.width; ++x) {
        const auto s = layout.samples(x, y);
        for (size_t c = 0; c < components; ++c)
          row[static_cast<size_t>(x) * components + c] = static_cast<uint8_t>(s[c]);
      }
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
  }
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out;
  // jpeg_mem_dest leaves its malloc'ed buffer to the caller, so it is copied and freed here.
  if (buffer) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (failed) throw std::runtime_error("MakeJpeg: libjpeg refused the layout");
  return out;
}

}  // namespace pictavo::fixtures
