#include "imaging/jpeg_coefficients.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <jerror.h>

namespace pictavo {

// Stands behind libjpeg's opaque jvirt_barray_ptr; only the methods below look inside.
struct JpegCoefficientMemory::BlockArray {
  JBLOCKARRAY rows = nullptr;  // one pointer per block row, once realized
  JDIMENSION blocksPerRow = 0;
  JDIMENSION rowCount = 0;
  JDIMENSION firstUnwritten = 0;  // writers go in order; a skip is libjpeg's own error
  BlockArray* next = nullptr;
};

namespace {

[[noreturn]] void Fail(j_common_ptr cinfo, int code, int detail = 0) {
  cinfo->err->msg_code = code;
  cinfo->err->msg_parm.i[0] = detail;
  (*cinfo->err->error_exit)(cinfo);
  // error_exit does not return; should it ever, stopping here is safer than going on.
  std::abort();
}

}  // namespace

void JpegCoefficientMemory::Install(jpeg_decompress_struct& cinfo) {
  cinfo.client_data = this;
  jpeg_memory_mgr& mem = *cinfo.mem;
  realize_ = mem.realize_virt_arrays;
  freePool_ = mem.free_pool;
  selfDestruct_ = mem.self_destruct;
  mem.request_virt_barray = Request;
  mem.realize_virt_arrays = Realize;
  mem.access_virt_barray = Access;
  mem.free_pool = FreePool;
  mem.self_destruct = SelfDestruct;
}

JpegCoefficientMemory& JpegCoefficientMemory::Of(j_common_ptr cinfo) {
  return *static_cast<JpegCoefficientMemory*>(cinfo->client_data);
}

jvirt_barray_ptr JpegCoefficientMemory::Request(j_common_ptr cinfo, int poolId, boolean,
                                                JDIMENSION blocksPerRow, JDIMENSION rows,
                                                JDIMENSION) {
  // libjpeg asks for these in the image pool only; the mapping is always zeroed, so
  // pre_zero holds whatever was asked.
  if (poolId != JPOOL_IMAGE) Fail(cinfo, JERR_BAD_POOL_ID, poolId);
  JpegCoefficientMemory& self = Of(cinfo);
  auto* array =
      static_cast<BlockArray*>((*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(BlockArray)));
  *array = BlockArray{};
  array->blocksPerRow = blocksPerRow;
  array->rowCount = rows;
  BlockArray** last = &self.arrays_;
  while (*last) last = &(*last)->next;
  *last = array;
  return reinterpret_cast<jvirt_barray_ptr>(array);
}

void JpegCoefficientMemory::Realize(j_common_ptr cinfo) {
  JpegCoefficientMemory& self = Of(cinfo);
  (*self.realize_)(cinfo);  // libjpeg's sample arrays, if any
  if (!self.arrays_ || self.mapping_) return;
  // Each array's rows follow one another in the one mapping.
  uint64_t total = 0;
  for (BlockArray* a = self.arrays_; a; a = a->next) {
    total += uint64_t{a->blocksPerRow} * a->rowCount * sizeof(JBLOCK);
  }
  if (total == 0) return;
  if (total > std::numeric_limits<size_t>::max() / 2) Fail(cinfo, JERR_OUT_OF_MEMORY, 10);
  const auto bytes = static_cast<size_t>(total);
  void* mapping =
      ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) Fail(cinfo, JERR_OUT_OF_MEMORY, 11);
  self.mapping_ = mapping;
  self.mappingBytes_ = bytes;
  (void)::madvise(mapping, bytes, MADV_HUGEPAGE);  // a hint: small pages work too
  auto* next = static_cast<JBLOCK*>(mapping);
  for (BlockArray* a = self.arrays_; a; a = a->next) {
    a->rows = static_cast<JBLOCKARRAY>((*cinfo->mem->alloc_small)(
        cinfo, JPOOL_IMAGE, sizeof(JBLOCKROW) * std::max<size_t>(a->rowCount, 1)));
    for (JDIMENSION r = 0; r < a->rowCount; ++r) {
      a->rows[r] = next;
      next += a->blocksPerRow;
    }
  }
}

JBLOCKARRAY JpegCoefficientMemory::Access(j_common_ptr cinfo, jvirt_barray_ptr ptr,
                                          JDIMENSION startRow, JDIMENSION rows, boolean writable) {
  auto* array = reinterpret_cast<BlockArray*>(ptr);
  const uint64_t end = uint64_t{startRow} + rows;
  if (!array->rows || end > array->rowCount) Fail(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  if (writable) {
    if (array->firstUnwritten < startRow) Fail(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (array->firstUnwritten < end) array->firstUnwritten = static_cast<JDIMENSION>(end);
  }
  return array->rows + startRow;
}

void JpegCoefficientMemory::FreePool(j_common_ptr cinfo, int poolId) {
  JpegCoefficientMemory& self = Of(cinfo);
  if (poolId == JPOOL_IMAGE) self.Release();  // the arrays' records go with the pool
  (*self.freePool_)(cinfo, poolId);
}

void JpegCoefficientMemory::SelfDestruct(j_common_ptr cinfo) {
  JpegCoefficientMemory& self = Of(cinfo);
  self.Release();
  (*self.selfDestruct_)(cinfo);
}

void JpegCoefficientMemory::Release() {
  if (mapping_) ::munmap(mapping_, mappingBytes_);
  mapping_ = nullptr;
  mappingBytes_ = 0;
  arrays_ = nullptr;
}

}  // namespace pictavo
