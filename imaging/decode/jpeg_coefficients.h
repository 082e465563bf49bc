// Where libjpeg keeps a multi-scan (progressive) file's coefficients: the whole picture's
// worth, 128 bytes per 8x8 block, tens of megabytes for a photo. This store keeps them
// packed instead and hands libjpeg a few rows at a time, unpacked into a small cache:
//   - a block the caller keeps: its DC as 16 bits and its 63 AC values as 8 bits each
//     (66 bytes); a block with a larger AC value goes whole into a side arena;
//   - any other block: only which of its coefficients are nonzero (8 bytes). That is all
//     the later scans read of it (a refinement bit is coded only for a nonzero
//     coefficient), so the file is decoded exactly as with the whole store, but the
//     block's values are lost and must never be output.
// The store is one zeroed mapping (zero bytes are a block of zeros), so nothing is cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace pictavo {

// The blocks of one component that are output: columns and rows in blocks of that
// component, ends exclusive.
struct KeptBlocks {
  uint32_t firstColumn = 0;
  uint32_t endColumn = UINT32_MAX;
  uint32_t firstRow = 0;
  uint32_t endRow = UINT32_MAX;
};

class JpegCoefficientMemory {
 public:
  static constexpr int kMaxComponents = 4;

  JpegCoefficientMemory() = default;
  JpegCoefficientMemory(const JpegCoefficientMemory&) = delete;
  JpegCoefficientMemory& operator=(const JpegCoefficientMemory&) = delete;
  ~JpegCoefficientMemory() { Release(); }

  // Takes over the block arrays of `cinfo`, which must have been created and not yet
  // started. Uses cinfo.client_data. This object must outlive the decompressor.
  void Install(jpeg_decompress_struct& cinfo);

  // Before jpeg_start_decompress: the blocks of component `component` that will be
  // output (every block unless said otherwise).
  void Keep(int component, KeptBlocks kept);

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

  // `dcOnly`: only the DC values move (a progressive DC scan reads and writes no other).
  void Pack(j_common_ptr cinfo, BlockArray& array, JDIMENSION row, const JBLOCK* blocks,
            bool dcOnly);
  void Unpack(const BlockArray& array, JDIMENSION row, JBLOCK* blocks, bool dcOnly) const;
  void Release();

  // libjpeg's own methods, for everything else.
  void (*realize_)(j_common_ptr) = nullptr;
  void (*freePool_)(j_common_ptr, int) = nullptr;
  void (*selfDestruct_)(j_common_ptr) = nullptr;

  KeptBlocks kept_[kMaxComponents];
  BlockArray* arrays_ = nullptr;  // requested, in order; allocated from the image pool
  void* mapping_ = nullptr;
  size_t mappingBytes_ = 0;
  JBLOCK* wide_ = nullptr;  // the side arena of blocks with a large AC value (malloc)
  size_t wideCount_ = 0;
  size_t wideCapacity_ = 0;
};

}  // namespace pictavo
