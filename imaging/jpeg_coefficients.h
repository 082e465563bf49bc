// Where libjpeg keeps a multi-scan (progressive) file's coefficients: the whole picture's
// worth, tens of megabytes for a photo. libjpeg's own manager takes it from malloc in
// small pages and then clears it; one mapping in huge pages, which the kernel hands over
// already zeroed, saves both (a third of the decode time of a large progressive photo).
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace pictavo {

class JpegCoefficientMemory {
 public:
  JpegCoefficientMemory() = default;
  JpegCoefficientMemory(const JpegCoefficientMemory&) = delete;
  JpegCoefficientMemory& operator=(const JpegCoefficientMemory&) = delete;
  ~JpegCoefficientMemory() { Release(); }

  // Takes over the block arrays of `cinfo`, which must have been created and not yet
  // started. Uses cinfo.client_data. This object must outlive the decompressor.
  void Install(jpeg_decompress_struct& cinfo);

 private:
  struct BlockArray;

  static jvirt_barray_ptr Request(j_common_ptr cinfo, int poolId, boolean preZero,
                                  JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION maxAccess);
  static void Realize(j_common_ptr cinfo);
  static JBLOCKARRAY Access(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION startRow,
                            JDIMENSION rows, boolean writable);
  static void FreePool(j_common_ptr cinfo, int poolId);
  static void SelfDestruct(j_common_ptr cinfo);
  static JpegCoefficientMemory& Of(j_common_ptr cinfo);

  void Release();

  // libjpeg's own methods, for everything else.
  void (*realize_)(j_common_ptr) = nullptr;
  void (*freePool_)(j_common_ptr, int) = nullptr;
  void (*selfDestruct_)(j_common_ptr) = nullptr;

  BlockArray* arrays_ = nullptr;  // requested, in order; allocated from the image pool
  void* mapping_ = nullptr;
  size_t mappingBytes_ = 0;
};

}  // namespace pictavo
