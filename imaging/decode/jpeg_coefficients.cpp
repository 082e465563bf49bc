#include "imaging/decode/jpeg_coefficients.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <jerror.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pictavo {

namespace {

constexpr size_t kCoefficients = DCTSIZE2;
constexpr size_t kPackedBytes = kCoefficients;  // flag byte, then AC 1..63 as int8
constexpr size_t kMaskBytes = sizeof(uint64_t);
constexpr uint8_t kWideFlag = 1;  // the block is whole in the side arena

// A row unpacked for libjpeg.
struct CachedRow {
  JBLOCKROW blocks = nullptr;
  JDIMENSION row = 0;
  bool used = false;
  bool dirty = false;
  bool dcOnly = false;  // only the DC values are unpacked
  uint64_t lastUse = 0;
};

[[noreturn]] void Fail(j_common_ptr cinfo, int code, int detail = 0) {
  cinfo->err->msg_code = code;
  cinfo->err->msg_parm.i[0] = detail;
  (*cinfo->err->error_exit)(cinfo);
  // error_exit does not return; should it ever, stopping here is safer than going on.
  std::abort();
}

// Which of the block's coefficients are nonzero, bit i for coefficient i.
uint64_t NonzeroMask(const JCOEF* c) {
#if defined(__SSE2__)
  uint64_t mask = 0;
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * i + 8));
    // Saturation keeps a nonzero value nonzero.
    const __m128i packed = _mm_packs_epi16(a, b);
    const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(packed, zero)));
    mask |= uint64_t{~zeros & 0xFFFFu} << (16 * i);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (size_t i = 0; i < kCoefficients; ++i) mask |= uint64_t{c[i] != 0} << i;
  return mask;
#endif
}

// True when AC 1..63 all fit 8 bits; then writes them to `packed` after a zero flag byte.
bool PackNarrow(const JCOEF* c, int8_t* packed) {
#if defined(__SSE2__)
  __m128i v[8];
  for (int i = 0; i < 8; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * i));
  v[0] = _mm_insert_epi16(v[0], 0, 0);  // the DC is kept apart
  __m128i high = v[0];
  __m128i low = v[0];
  for (int i = 1; i < 8; ++i) {
    high = _mm_max_epi16(high, v[i]);
    low = _mm_min_epi16(low, v[i]);
  }
  const __m128i out = _mm_or_si128(_mm_cmpgt_epi16(high, _mm_set1_epi16(127)),
                                   _mm_cmplt_epi16(low, _mm_set1_epi16(-128)));
  if (_mm_movemask_epi8(out) != 0) return false;
  for (int i = 0; i < 4; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(packed + 16 * i),
                     _mm_packs_epi16(v[2 * i], v[2 * i + 1]));
  }
  return true;
#else
  for (size_t i = 1; i < kCoefficients; ++i) {
    if (c[i] < -128 || c[i] > 127) return false;
  }
  packed[0] = 0;
  for (size_t i = 1; i < kCoefficients; ++i) packed[i] = static_cast<int8_t>(c[i]);
  return true;
#endif
}

void UnpackNarrow(const int8_t* packed, JCOEF dc, JCOEF* c) {
#if defined(__SSE2__)
  for (int i = 0; i < 4; ++i) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed + 16 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c + 16 * i),
                     _mm_srai_epi16(_mm_unpacklo_epi8(p, p), 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c + 16 * i + 8),
                     _mm_srai_epi16(_mm_unpackhi_epi8(p, p), 8));
  }
#else
  for (size_t i = 0; i < kCoefficients; ++i) c[i] = packed[i];
#endif
  c[0] = dc;
}

// A block standing in for one whose values are not kept: 1 where it had a nonzero value.
void UnpackMask(uint64_t mask, JCOEF* c) {
  std::memset(c, 0, sizeof(JBLOCK));
  while (mask != 0) {
    c[__builtin_ctzll(mask)] = 1;
    mask &= mask - 1;
  }
}

}  // namespace

// Stands behind libjpeg's opaque jvirt_barray_ptr; only the methods below look inside.
struct JpegCoefficientMemory::BlockArray {
  JDIMENSION blocksPerRow = 0;
  JDIMENSION rowCount = 0;
  JDIMENSION maxAccess = 0;
  JDIMENSION firstUnwritten = 0;  // writers go in order; a skip is libjpeg's own error
  KeptBlocks kept;                // clipped to the array once realized
  // In the mapping, once realized: the kept blocks' AC values, their DC values, and the
  // masks of the rest, each row after row.
  int8_t* narrow = nullptr;
  JCOEF* dc = nullptr;
  uint64_t* masks = nullptr;
  CachedRow* cache = nullptr;  // maxAccess rows
  JBLOCKARRAY rows = nullptr;  // what Access hands out
  uint64_t clock = 0;
  BlockArray* next = nullptr;

  JDIMENSION KeptWidth() const { return kept.endColumn - kept.firstColumn; }
  bool RowKept(JDIMENSION r) const { return r >= kept.firstRow && r < kept.endRow; }
  // The first mask of row `r`: kept rows hold masks only outside the kept columns.
  size_t MaskIndex(JDIMENSION r) const {
    const size_t all = blocksPerRow;
    const size_t outside = all - KeptWidth();
    if (r < kept.firstRow) return r * all;
    if (r < kept.endRow) return kept.firstRow * all + (r - kept.firstRow) * outside;
    return kept.firstRow * all + (kept.endRow - kept.firstRow) * outside + (r - kept.endRow) * all;
  }
  size_t MaskCount() const { return MaskIndex(rowCount); }
  size_t KeptIndex(JDIMENSION r) const { return size_t{r - kept.firstRow} * KeptWidth(); }
  size_t KeptCount() const { return size_t{kept.endRow - kept.firstRow} * KeptWidth(); }
};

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

void JpegCoefficientMemory::Keep(int component, KeptBlocks kept) {
  if (component >= 0 && component < kMaxComponents) kept_[component] = kept;
}

JpegCoefficientMemory& JpegCoefficientMemory::Of(j_common_ptr cinfo) {
  return *static_cast<JpegCoefficientMemory*>(cinfo->client_data);
}

jvirt_barray_ptr JpegCoefficientMemory::Request(j_common_ptr cinfo, int poolId, boolean,
                                                JDIMENSION blocksPerRow, JDIMENSION rows,
                                                JDIMENSION maxAccess) {
  // libjpeg asks for these in the image pool only; the mapping is always zeroed, so
  // pre_zero holds whatever was asked.
  if (poolId != JPOOL_IMAGE) Fail(cinfo, JERR_BAD_POOL_ID, poolId);
  JpegCoefficientMemory& self = Of(cinfo);
  auto* array =
      static_cast<BlockArray*>((*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(BlockArray)));
  *array = BlockArray{};
  array->blocksPerRow = blocksPerRow;
  array->rowCount = rows;
  array->maxAccess = std::max<JDIMENSION>(maxAccess, 1);
  // One array per component, in component order.
  int index = 0;
  BlockArray** last = &self.arrays_;
  for (; *last; ++index) last = &(*last)->next;
  if (index < kMaxComponents) array->kept = self.kept_[index];
  *last = array;
  return reinterpret_cast<jvirt_barray_ptr>(array);
}

void JpegCoefficientMemory::Realize(j_common_ptr cinfo) {
  JpegCoefficientMemory& self = Of(cinfo);
  (*self.realize_)(cinfo);  // libjpeg's sample arrays, if any
  if (!self.arrays_ || self.mapping_) return;
  uint64_t total = 0;
  for (BlockArray* a = self.arrays_; a; a = a->next) {
    KeptBlocks& k = a->kept;
    k.endColumn = std::min(k.endColumn, a->blocksPerRow);
    k.firstColumn = std::min(k.firstColumn, k.endColumn);
    k.endRow = std::min(k.endRow, a->rowCount);
    k.firstRow = std::min(k.firstRow, k.endRow);
    total += uint64_t{a->KeptCount()} * (kPackedBytes + sizeof(JCOEF)) +
             uint64_t{a->MaskCount()} * kMaskBytes;
  }
  if (total > std::numeric_limits<size_t>::max() / 2) Fail(cinfo, JERR_OUT_OF_MEMORY, 10);
  const auto bytes = static_cast<size_t>(total);
  if (bytes > 0) {
    void* mapping =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) Fail(cinfo, JERR_OUT_OF_MEMORY, 11);
    self.mapping_ = mapping;
    self.mappingBytes_ = bytes;
    (void)::madvise(mapping, bytes, MADV_HUGEPAGE);  // a hint: small pages work too
  }
  // Masks first: they are 8-byte aligned at any count, and the DC values 2-byte.
  auto* next = static_cast<uint8_t*>(self.mapping_);
  for (BlockArray* a = self.arrays_; a; a = a->next) {
    a->masks = reinterpret_cast<uint64_t*>(next);
    next += a->MaskCount() * kMaskBytes;
  }
  for (BlockArray* a = self.arrays_; a; a = a->next) {
    a->dc = reinterpret_cast<JCOEF*>(next);
    next += a->KeptCount() * sizeof(JCOEF);
  }
  for (BlockArray* a = self.arrays_; a; a = a->next) {
    a->narrow = reinterpret_cast<int8_t*>(next);
    next += a->KeptCount() * kPackedBytes;
  }
  for (BlockArray* a = self.arrays_; a; a = a->next) {
    a->cache = static_cast<CachedRow*>(
        (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(CachedRow) * a->maxAccess));
    a->rows = static_cast<JBLOCKARRAY>(
        (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(JBLOCKROW) * a->maxAccess));
    for (JDIMENSION i = 0; i < a->maxAccess; ++i) {
      a->cache[i] = CachedRow{};
      a->cache[i].blocks = static_cast<JBLOCKROW>((*cinfo->mem->alloc_large)(
          cinfo, JPOOL_IMAGE, sizeof(JBLOCK) * std::max<size_t>(a->blocksPerRow, 1)));
    }
  }
}

void JpegCoefficientMemory::Pack(j_common_ptr cinfo, BlockArray& a, JDIMENSION row,
                                 const JBLOCK* blocks, bool dcOnly) {
  const bool keptRow = a.RowKept(row);
  if (dcOnly) {
    // The masks leave the DC out: nothing reads it from a block that is not kept.
    if (!keptRow) return;
    const size_t base = a.KeptIndex(row);
    for (JDIMENSION c = a.kept.firstColumn; c < a.kept.endColumn; ++c) {
      const size_t k = base + (c - a.kept.firstColumn);
      a.dc[k] = blocks[c][0];
      const int8_t* packed = a.narrow + k * kPackedBytes;
      if (static_cast<uint8_t>(packed[0]) == kWideFlag) {
        uint32_t wide = 0;
        std::memcpy(&wide, packed + 4, sizeof wide);
        wide_[wide][0] = blocks[c][0];
      }
    }
    return;
  }
  const JDIMENSION first = keptRow ? a.kept.firstColumn : a.blocksPerRow;
  const JDIMENSION end = keptRow ? a.kept.endColumn : a.blocksPerRow;
  uint64_t* masks = a.masks + a.MaskIndex(row);
  for (JDIMENSION c = 0; c < first; ++c) *masks++ = NonzeroMask(blocks[c]);
  for (JDIMENSION c = end; c < a.blocksPerRow; ++c) *masks++ = NonzeroMask(blocks[c]);
  if (!keptRow) return;
  const size_t base = a.KeptIndex(row);
  for (JDIMENSION c = first; c < end; ++c) {
    const size_t k = base + (c - first);
    int8_t* packed = a.narrow + k * kPackedBytes;
    a.dc[k] = blocks[c][0];
    if (static_cast<uint8_t>(packed[0]) != kWideFlag && PackNarrow(blocks[c], packed)) continue;
    uint32_t wide = 0;
    if (static_cast<uint8_t>(packed[0]) == kWideFlag) {
      std::memcpy(&wide, packed + 4, sizeof wide);
    } else {
      if (wideCount_ == wideCapacity_) {
        const size_t grown = std::max<size_t>(wideCapacity_ * 2, 256);
        if (grown > std::numeric_limits<uint32_t>::max()) Fail(cinfo, JERR_OUT_OF_MEMORY, 12);
        void* more = std::realloc(wide_, grown * sizeof(JBLOCK));
        if (!more) Fail(cinfo, JERR_OUT_OF_MEMORY, 12);
        wide_ = static_cast<JBLOCK*>(more);
        wideCapacity_ = grown;
      }
      wide = static_cast<uint32_t>(wideCount_++);
      packed[0] = static_cast<int8_t>(kWideFlag);
      std::memcpy(packed + 4, &wide, sizeof wide);
    }
    std::memcpy(wide_[wide], blocks[c], sizeof(JBLOCK));
  }
}

void JpegCoefficientMemory::Unpack(const BlockArray& a, JDIMENSION row, JBLOCK* blocks,
                                   bool dcOnly) const {
  const bool keptRow = a.RowKept(row);
  if (dcOnly) {
    if (!keptRow) return;
    const size_t base = a.KeptIndex(row);
    for (JDIMENSION c = a.kept.firstColumn; c < a.kept.endColumn; ++c) {
      blocks[c][0] = a.dc[base + (c - a.kept.firstColumn)];
    }
    return;
  }
  const JDIMENSION first = keptRow ? a.kept.firstColumn : a.blocksPerRow;
  const JDIMENSION end = keptRow ? a.kept.endColumn : a.blocksPerRow;
  const uint64_t* masks = a.masks + a.MaskIndex(row);
  for (JDIMENSION c = 0; c < first; ++c) UnpackMask(*masks++, blocks[c]);
  for (JDIMENSION c = end; c < a.blocksPerRow; ++c) UnpackMask(*masks++, blocks[c]);
  if (!keptRow) return;
  const size_t base = a.KeptIndex(row);
  for (JDIMENSION c = first; c < end; ++c) {
    const size_t k = base + (c - first);
    const int8_t* packed = a.narrow + k * kPackedBytes;
    if (static_cast<uint8_t>(packed[0]) == kWideFlag) {
      uint32_t wide = 0;
      std::memcpy(&wide, packed + 4, sizeof wide);
      std::memcpy(blocks[c], wide_[wide], sizeof(JBLOCK));
    } else {
      UnpackNarrow(packed, a.dc[k], blocks[c]);
    }
  }
}

JBLOCKARRAY JpegCoefficientMemory::Access(j_common_ptr cinfo, jvirt_barray_ptr ptr,
                                          JDIMENSION startRow, JDIMENSION rows, boolean writable) {
  JpegCoefficientMemory& self = Of(cinfo);
  auto* array = reinterpret_cast<BlockArray*>(ptr);
  BlockArray& a = *array;
  const uint64_t end = uint64_t{startRow} + rows;
  if (!a.cache || end > a.rowCount || rows > a.maxAccess) Fail(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  if (writable) {
    if (a.firstUnwritten < startRow) Fail(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (a.firstUnwritten < end) a.firstUnwritten = static_cast<JDIMENSION>(end);
  }
  // libjpeg's smoothing reads a row or two past what it asks for near the top of a
  // component with one block row per iMCU (its own store holds every row); hand those out
  // too when there is room.
  JDIMENSION count = rows;
  if (!writable) {
    count = std::min({rows + 2, a.maxAccess, a.rowCount - startRow});
    count = std::max(count, rows);
  }
  const uint64_t last = uint64_t{startRow} + count;
  // A progressive DC scan moves the DC values only.
  const auto& d = *reinterpret_cast<j_decompress_ptr>(cinfo);
  const bool dcOnly =
      writable && cinfo->is_decompressor && d.progressive_mode && d.Ss == 0 && d.Se == 0;
  const auto wanted = [&](const CachedRow& c) {
    return c.used && c.row >= startRow && c.row < last;
  };
  for (JDIMENSION i = 0; i < count; ++i) {
    const JDIMENSION r = startRow + i;
    CachedRow* slot = nullptr;
    for (JDIMENSION s = 0; s < a.maxAccess && !slot; ++s) {
      if (a.cache[s].used && a.cache[s].row == r) slot = &a.cache[s];
    }
    if (slot && slot->dcOnly && !dcOnly) {
      // Cached for a DC scan: the rest of it is stale.
      if (slot->dirty) self.Pack(cinfo, a, slot->row, slot->blocks, true);
      self.Unpack(a, r, slot->blocks, false);
      slot->dirty = false;
      slot->dcOnly = false;
    }
    if (!slot) {
      // The least recently used row this access does not need; there is one, as an
      // access takes at most maxAccess rows.
      for (JDIMENSION s = 0; s < a.maxAccess; ++s) {
        CachedRow& c = a.cache[s];
        if (wanted(c)) continue;
        if (!slot || !c.used || (slot->used && c.lastUse < slot->lastUse)) slot = &c;
        if (!c.used) break;
      }
      if (slot->used && slot->dirty) self.Pack(cinfo, a, slot->row, slot->blocks, slot->dcOnly);
      self.Unpack(a, r, slot->blocks, dcOnly);
      slot->dcOnly = dcOnly;
      slot->row = r;
      slot->used = true;
      slot->dirty = false;
    }
    slot->lastUse = ++a.clock;
    if (writable) slot->dirty = true;
    a.rows[i] = slot->blocks;
  }
  return a.rows;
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
  std::free(wide_);
  wide_ = nullptr;
  wideCount_ = 0;
  wideCapacity_ = 0;
}

}  // namespace pictavo
