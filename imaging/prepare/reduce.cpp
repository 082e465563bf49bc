// Reduction of a 24-bit picture to a 256-colour palette with error diffusion: bottom row
// first, left to right, 7/16 of the error to the right, 2/16, 4/16 and 1/16 to the row
// above (as displayed); shares truncate toward zero and each sum is clamped to a byte. The
// weights add up to 14/16: an eighth of each error is dropped.
#include "imaging/prepare/reduce.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "imaging/prepare/adjust_detail.h"
#include "imaging/prepare/palette_lookup.h"
#include "imaging/prepare/palm_palette.h"
#include "imaging/run_beside.h"

namespace pictavo {
namespace {

uint8_t AddClamped(int channel, int share) {
  const int v = channel + share;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Spreads one share of an error (blue, green, red) into the pixel at p.
void Spread(uint8_t* p, const int error[3], int weight) {
  for (int c = 0; c < 3; ++c) p[c] = AddClamped(p[c], error[c] * weight / 16);
}

// The plain form: every share added to the 24-bit rows as it is made.
template <typename Nearest>
void DiffusePlain(Image& image, Image& result, const std::array<Rgb, 256>& palette,
                  const Nearest& nearest) {
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    uint8_t* above = y + 1 < height ? image.Row(y + 1) : nullptr;
    uint8_t* out = result.Row(y);
    for (int x = 0; x < width; ++x) {
      uint8_t* p = row + 3 * static_cast<size_t>(x);
      const int index = nearest(p[2], p[1], p[0]);
      out[x] = static_cast<uint8_t>(index);
      const Rgb& e = palette[static_cast<size_t>(index)];
      const int error[3] = {p[0] - e.blue, p[1] - e.green, p[2] - e.red};
      if (x + 1 < width) Spread(p + 3, error, 7);
      if (above != nullptr) {
        uint8_t* q = above + 3 * static_cast<size_t>(x);
        if (x > 0) Spread(q - 3, error, 2);
        Spread(q, error, 4);
        if (x + 1 < width) Spread(q + 3, error, 1);
      }
    }
  }
}

// Adds to each channel byte of the row above its three shares: 1/16 of the error from the
// left (fromLeft[i]), 4/16 from below (fromLeft[i + 3]) and 2/16 from the right
// (fromLeft[i + 6]), in that order, clamping after each.
void SpreadToRowAbove(uint8_t* above, const int16_t* fromLeft, size_t bytes) {
  size_t i = 0;
#ifdef __SSE2__
  // Eight channel bytes at a time in 16-bit lanes; the shares fit easily (|e| <= 255).
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi16(255);
  const __m128i fifteen = _mm_set1_epi16(15);
  // Division by 16 truncating toward zero: negative values are raised by 15 first.
  auto share = [&](__m128i product) {
    const __m128i negative = _mm_srai_epi16(product, 15);
    return _mm_srai_epi16(_mm_add_epi16(product, _mm_and_si128(negative, fifteen)), 4);
  };
  auto clampAdd = [&](__m128i v, __m128i add) {
    return _mm_max_epi16(_mm_min_epi16(_mm_add_epi16(v, add), top), zero);
  };
  for (; i + 8 <= bytes; i += 8) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromLeft + i));
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromLeft + i + 3));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromLeft + i + 6));
    __m128i v =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(above + i)), zero);
    v = clampAdd(v, share(left));
    v = clampAdd(v, share(_mm_slli_epi16(below, 2)));
    v = clampAdd(v, share(_mm_slli_epi16(right, 1)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(above + i), _mm_packus_epi16(v, zero));
  }
#endif
  for (; i < bytes; ++i) {
    int v = AddClamped(above[i], fromLeft[i] * 1 / 16);
    v = AddClamped(v, fromLeft[i + 3] * 4 / 16);
    above[i] = AddClamped(v, fromLeft[i + 6] * 2 / 16);
  }
}

// One row being reduced: the pixel at hand is carried in registers with the share from its
// left neighbour already in, since that share is what the next lookup waits for. The
// row's errors are kept for the row above (errors[3 + 3x + c]; three zero entries at each
// end stand for the missing neighbours at the edges).
struct RowReducer {
  const PaletteLookup* lookup = nullptr;
  uint8_t* pixels = nullptr;  // read only here; the row below's shares are written into it
  uint8_t* out = nullptr;
  int16_t* errors = nullptr;
  int width = 0;
  int blue = 0;
  int green = 0;
  int red = 0;

  // Edges = false for pixels known to be neither the first nor the last of the row.
  template <bool Edges = true>
  void Step(int x) {
    const uint8_t* p = pixels + 3 * static_cast<size_t>(x);
    if (Edges && x == 0) {
      blue = p[0];
      green = p[1];
      red = p[2];
    }
    const int index = lookup->Nearest(red, green, blue);
    out[x] = static_cast<uint8_t>(index);
    const Rgb& e = lookup->palette()[static_cast<size_t>(index)];
    const int eb = blue - e.blue;
    const int eg = green - e.green;
    const int er = red - e.red;
    int16_t* ex = errors + 3 + 3 * static_cast<size_t>(x);
    ex[0] = static_cast<int16_t>(eb);
    ex[1] = static_cast<int16_t>(eg);
    ex[2] = static_cast<int16_t>(er);
    if (Edges && x + 1 == width) return;
    blue = AddClamped(p[3], eb * 7 / 16);
    green = AddClamped(p[4], eg * 7 / 16);
    red = AddClamped(p[5], er * 7 / 16);
  }
};

#ifdef __SSE2__
// RowReducer's arithmetic in 16-bit lanes, for a lookup with cell records: the pixel at
// hand is one vector (blue, green, red, 0, then zeros), and a cell's four candidates are
// measured at once. A channel's difference is clamped to +-52 before it is squared: the
// cube colour listed in every cell is never farther than 25 on any axis (3 * 25^2 = 1875
// in all), so a candidate with a larger difference loses either way, and the sums stay
// within 16 bits. Each distance is shifted up two bits and its lane put in, so that the
// smallest value names the nearest candidate, the lowest lane (the lowest index) on a tie.
struct RowReducerSimd {
  const PaletteLookup* lookup = nullptr;
  uint8_t* pixels = nullptr;  // read only here; the row below's shares are written into it
  uint8_t* out = nullptr;
  int16_t* errors = nullptr;
  int width = 0;
  __m128i pixel = _mm_setzero_si128();

  // The three channel bytes at p as the low lanes of a vector (a four-byte read that
  // stays within the pixel and the one before it, or at the row's start the one after).
  static __m128i LoadPixel(const uint8_t* p, bool first) {
    uint32_t word;
    if (first) {
      uint8_t bytes[4] = {p[0], p[1], p[2], 0};
      std::memcpy(&word, bytes, 4);
    } else {
      std::memcpy(&word, p - 1, 4);
      word >>= 8;
    }
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), _mm_setzero_si128());
  }

  // Inlined: the band's rows' steps interleave only when the compiler sees them together.
  template <bool Edges = true>
  [[gnu::always_inline]] void Step(int x) {
    const uint8_t* p = pixels + 3 * static_cast<size_t>(x);
    if (Edges && x == 0) pixel = LoadPixel(p, true);
    const __m128i zero = _mm_setzero_si128();
    const auto bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(pixel, zero)));
    const uint8_t* record =
        lookup->CellRecord(static_cast<int>(bytes >> 16 & 0xFF),
                           static_cast<int>(bytes >> 8 & 0xFF), static_cast<int>(bytes & 0xFF));
    const __m128i cell = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record));
    // [b b g g r r 0 0] as pairs; red and green to the halves of one vector, blue to another.
    const __m128i pairs = _mm_unpacklo_epi16(pixel, pixel);
    const __m128i redGreen = _mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 1, 2, 2));
    const __m128i blue = _mm_shuffle_epi32(pairs, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128i limit = _mm_set1_epi16(52);
    const __m128i negativeLimit = _mm_set1_epi16(-52);
    auto clampedSquare = [&](__m128i a, __m128i b) {
      const __m128i d = _mm_max_epi16(_mm_min_epi16(_mm_sub_epi16(a, b), limit), negativeLimit);
      return _mm_mullo_epi16(d, d);
    };
    const __m128i squaresRedGreen = clampedSquare(redGreen, _mm_unpacklo_epi8(cell, zero));
    const __m128i squaresBlue = clampedSquare(blue, _mm_unpackhi_epi8(cell, zero));
    const __m128i distance = _mm_add_epi16(
        _mm_add_epi16(squaresRedGreen, _mm_srli_si128(squaresRedGreen, 8)), squaresBlue);
    __m128i key = _mm_or_si128(_mm_slli_epi16(distance, 2), _mm_set_epi16(0, 0, 0, 0, 3, 2, 1, 0));
    key = _mm_min_epi16(key, _mm_shufflelo_epi16(key, _MM_SHUFFLE(2, 3, 0, 1)));
    key = _mm_min_epi16(key, _mm_shufflelo_epi16(key, _MM_SHUFFLE(1, 0, 3, 2)));
    const size_t lane = static_cast<size_t>(_mm_cvtsi128_si32(key)) & 3;
    const uint8_t index = record[3 * PaletteLookup::kRecordSlots + lane];
    out[x] = index;
    const __m128i entry =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lookup->PaletteLanes()[index].data()));
    const __m128i error = _mm_sub_epi16(pixel, entry);
    // Four lanes: the fourth (zero) lands on the next pixel's blue, written in its own step,
    // or on the zeros past the row's end.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(errors + 3 + 3 * static_cast<size_t>(x)), error);
    if (Edges && x + 1 == width) return;
    // 7/16 of the error, truncated toward zero, added and clamped to a byte.
    const __m128i product = _mm_mullo_epi16(error, _mm_set1_epi16(7));
    const __m128i share = _mm_srai_epi16(
        _mm_add_epi16(product, _mm_and_si128(_mm_srai_epi16(product, 15), _mm_set1_epi16(15))), 4);
    const __m128i sum = _mm_add_epi16(LoadPixel(p + 3, false), share);
    pixel = _mm_unpacklo_epi8(_mm_packus_epi16(sum, zero), zero);
  }
};
#endif

// The same arithmetic arranged for speed. A row alone is one long chain of dependent
// lookups, so a band of rows goes together, each row kRowLag pixels behind the one below:
// every kPassPixels pixels a row's errors are spread into the stretch of the row above
// that is complete, in the plain form's order (1/16 from below-left, 4/16 from below,
// 2/16 from below-right, each sum clamped), well before that row reads it; each row then
// adds 7/16 from its left as it goes. The rows' chains overlap. The band's top row spreads
// into the next band's first row the same way.
//
// A large picture's bands alternate between two threads. A band's first row then waits,
// pixel by pixel, until the band below has spread its shares that far: each byte still gets
// the same shares in the same order, so the result is the same to the bit.
constexpr int kBandRows = 8;
constexpr int kRowLag = 16;
constexpr int kPassPixels = 8;
// How often a band's top row tells the band above how far it has come.
constexpr int kPublishPixels = 32;
// Below this many pixels a second thread costs more than it saves: a run reduces one
// picture, so the thread starts cold, and its bands wait on the first thread's. Measured in
// whole runs, a 480x1920 picture took as long either way and 480x3840 half as long with two.
constexpr int64_t kTwoThreadPixels = 1 << 20;

// The 24-bit rows the diffusion reads and adds shares to: the picture's own rows.
struct PictureRows {
  Image* image;
  void Fill(int) {}
  uint8_t* Row(int y) { return image->Row(y); }
};

// The bands run on at most this many threads at once.
constexpr int kDiffusionThreads = 2;

// Rows made from a picture that stays as it is, each channel byte through a table, as the
// diffusion reaches them. A band fills its rows and the next band's first row as it starts.
// A band's first row waits for the band below, so the threads hold consecutive bands and
// each starts a band only after the band below its previous one is done: the rows in use
// are those of kDiffusionThreads consecutive bands and the row above them, and each needs a
// slot of its own (seventeen rows; the ring holds them with room to spare).
constexpr int kRingRows = 4 * kBandRows;
static_assert(kRingRows >= kDiffusionThreads * kBandRows + 1,
              "a ring row would be refilled while a band still reads it");
struct TableRows {
  const Image* source;
  const detail::Table* table;
  uint8_t* ring;
  size_t rowBytes;
  void Fill(int y) {
    const uint8_t* from = source->Row(y);
    uint8_t* to = Row(y);
    for (size_t i = 0; i < rowBytes; ++i) to[i] = (*table)[from[i]];
  }
  uint8_t* Row(int y) { return ring + static_cast<size_t>(y % kRingRows) * rowBytes; }
};

// How many pixels of a band's first row have all their shares from the band below.
struct BandStart {
  std::atomic<int> ready{0};
};

// Waits until `start` reports at least `needed` pixels; returns what it saw.
int WaitForPixels(const BandStart& start, int needed) {
  int seen = start.ready.load(std::memory_order_acquire);
  for (int spins = 0; seen < needed; ++spins) {
#ifdef __SSE2__
    _mm_pause();
#endif
    if (spins >= 64) std::this_thread::yield();
    seen = start.ready.load(std::memory_order_acquire);
  }
  return seen;
}

// One band: rows y0.. (up to kBandRows). `below` (when bands run on two threads) says how
// far the band's first row is complete; `above` is told how far the next band's first row
// is. Rows are filled as the band starts: its own after the first, and the next band's
// first, which this band's top row spreads into.
template <typename Reducer, typename Rows>
void DiffuseBand(Rows& rows24, int y0, int width, int height, Image& result,
                 const PaletteLookup& lookup, int16_t* errors, const BandStart* below,
                 BandStart* above) {
  const size_t rowErrors = 3 * (static_cast<size_t>(width) + 2);
  const int rows = std::min(kBandRows, height - y0);
  const bool next = y0 + rows < height;
  Reducer band[kBandRows];
  uint8_t* nextRow = nullptr;
  for (int j = 1; j < rows; ++j) rows24.Fill(y0 + j);
  if (next) {
    rows24.Fill(y0 + rows);
    nextRow = rows24.Row(y0 + rows);
  }
  for (int j = 0; j < rows; ++j) {
    band[j].lookup = &lookup;
    band[j].width = width;
    band[j].pixels = rows24.Row(y0 + j);
    band[j].out = result.Row(y0 + j);
    band[j].errors = errors + static_cast<size_t>(j) * rowErrors;
  }
  int spread[kBandRows] = {};  // pixels of the row above row j that have row j's shares
  int published = 0;
  auto pass = [&](int j, int x) {
    // Pixel p of the row above needs the errors of p - 1, p and p + 1: all there for
    // p < x, and for every p once the row is done.
    const int upTo = x == width - 1 ? width : x;
    uint8_t* target = j + 1 < rows ? band[j + 1].pixels : nextRow;
    const size_t from = 3 * static_cast<size_t>(spread[j]);
    SpreadToRowAbove(target + from, band[j].errors + from, 3 * static_cast<size_t>(upTo) - from);
    spread[j] = upTo;
    if (above != nullptr && j + 1 == rows &&
        (upTo == width || upTo - published >= kPublishPixels)) {
      above->ready.store(upTo, std::memory_order_release);
      published = upTo;
    }
  };
  const bool spreadsUp = next;
  // The first row's step at x reads pixels x and x + 1.
  int seen = below != nullptr ? 0 : width;
  auto firstRowMayRead = [&](int x) {
    const int needed = std::min(x + 2, width);
    if (seen < needed) seen = WaitForPixels(*below, needed);
  };
  auto general = [&](int t) {
    for (int j = 0; j < rows; ++j) {
      const int x = t - kRowLag * j;
      if (x < 0 || x >= width) continue;
      if (j == 0) firstRowMayRead(x);
      band[j].Step(x);
      if ((j + 1 < rows || spreadsUp) && (x == width - 1 || (x + 1) % kPassPixels == 0)) {
        pass(j, x);
      }
    }
  };
  // Where a full band has every row inside, away from both ends, the checks per row go:
  // the lag being a whole number of passes, all rows pass together.
  static_assert(kRowLag % kPassPixels == 0);
  const int inner = kRowLag * (kBandRows - 1) + 1;  // the last row's second pixel
  const int innerEnd = rows == kBandRows ? width - 1 : 0;
  const int passing = spreadsUp ? kBandRows : kBandRows - 1;
  int t = 0;
  for (; t < std::min(inner, innerEnd); ++t) general(t);
  for (; t < innerEnd; ++t) {
    firstRowMayRead(t);
    for (int j = 0; j < kBandRows; ++j) band[j].template Step<false>(t - kRowLag * j);
    if ((t + 1) % kPassPixels == 0) {
      for (int j = 0; j < passing; ++j) pass(j, t - kRowLag * j);
    }
  }
  for (; t < width + kRowLag * (rows - 1); ++t) general(t);
}

// Room for the diffusion: each thread's rows' errors (three zero entries at each end
// stand for the missing neighbours at the edges) and the bands' starts.
struct DiffusionSpace {
  std::vector<int16_t> errors[kDiffusionThreads];
  std::unique_ptr<BandStart[]> starts;
  int threads = 1;

  // May throw std::bad_alloc.
  DiffusionSpace(int width, int height) {
    const size_t bandErrors = kBandRows * 3 * (static_cast<size_t>(width) + 2);
    threads =
        int64_t{width} * height >= kTwoThreadPixels && height > kBandRows ? kDiffusionThreads : 1;
    for (int i = 0; i < threads; ++i) errors[i].assign(bandErrors, 0);
    if (threads > 1) {
      starts = std::make_unique<BandStart[]>(static_cast<size_t>(height / kBandRows + 1));
    }
  }
};

template <typename Rows>
void DiffuseFast(Rows rows24, int width, int height, Image& result, const PaletteLookup& lookup,
                 DiffusionSpace& space) {
  if (height <= 0) return;
  rows24.Fill(0);
  const int bands = (height + kBandRows - 1) / kBandRows;
  // Bands first, first + 2, ... on this thread.
  auto run = [&](int first, int16_t* errors, bool linked) {
    for (int b = first; b < bands; b += linked ? 2 : 1) {
      const BandStart* below = linked && b > 0 ? &space.starts[static_cast<size_t>(b)] : nullptr;
      BandStart* above =
          linked && b + 1 < bands ? &space.starts[static_cast<size_t>(b + 1)] : nullptr;
#ifdef __SSE2__
      if (lookup.HasCellRecords()) {
        DiffuseBand<RowReducerSimd>(rows24, b * kBandRows, width, height, result, lookup, errors,
                                    below, above);
        continue;
      }
#endif
      DiffuseBand<RowReducer>(rows24, b * kBandRows, width, height, result, lookup, errors, below,
                              above);
    }
  };
  if (space.threads == 1) {
    run(0, space.errors[0].data(), false);
    return;
  }
  // The odd bands beside; without a side thread the even bands' run takes them all.
  RunBeside(
      [&](bool beside) {
        if (beside) run(1, space.errors[1].data(), true);
      },
      [&](bool beside) { run(0, space.errors[0].data(), beside); });
}

// The 8-bit picture that the reduction of `from` fills: its size, the palette and its
// attributes.
Status CreateReduced(const Image& from, const std::array<Rgb, 256>& palette, Image& result) {
  if (Status s = result.Create(from.width(), from.height(), 8); !s) return s;
  for (int i = 0; i < 256; ++i) result.SetPaletteEntry(i, palette[static_cast<size_t>(i)]);
  CopyAttributes(from, result, true);
  return Status::Ok();
}

// The checks and the hand-over shared by the fast and the reference form. Storage for the
// 8-bit result is made before the picture is touched, so a failure leaves it as it was.
template <typename Diffuse>
Status Reduce(Image& image, const std::array<Rgb, 256>& palette, const Diffuse& diffuse) {
  if (!image.IsValid()) return Status::Fail(StatusKind::kInvalidArgument, "no picture to reduce");
  if (image.bitsPerPixel() < 8)
    return Status::Fail(StatusKind::kInvalidArgument, "pictures below 8 bits are not reduced");
  if (image.bitsPerPixel() == 8) return Status::Ok();
  Image result;
  if (Status s = CreateReduced(image, palette, result); !s) return s;
  diffuse(image, result);
  image = std::move(result);
  return Status::Ok();
}

// The lookup for `palette`: the shared one for the Palm palette, else one made into `own`.
const PaletteLookup* LookupFor(const std::array<Rgb, 256>& palette,
                               std::unique_ptr<PaletteLookup>& own) {
  if (&palette == &PalmSystemPalette() || palette == PalmSystemPalette()) {
    return &PaletteLookup::ForPalmPalette();
  }
  own = std::make_unique<PaletteLookup>(palette);
  return own.get();
}

}  // namespace

Status ImageReduceToPalette(Image& image, const std::array<Rgb, 256>& palette) {
  if (!image.IsValid() || image.bitsPerPixel() != 24) {
    return Reduce(image, palette, [](Image&, Image&) {});
  }
  const PaletteLookup* lookup = nullptr;
  std::unique_ptr<PaletteLookup> own;
  std::unique_ptr<DiffusionSpace> space;
  try {
    lookup = LookupFor(palette, own);
    space = std::make_unique<DiffusionSpace>(image.width(), image.height());
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  return Reduce(image, palette, [lookup, &space](Image& from, Image& to) {
    DiffuseFast(PictureRows{&from}, from.width(), from.height(), to, *lookup, *space);
  });
}

namespace detail {

Status ReduceThroughTable(const Image& source, const Table& table,
                          const std::array<Rgb, 256>& palette, Image& result) {
  if (!source.IsValid() || source.bitsPerPixel() != 24) {
    return Status::Fail(StatusKind::kInvalidArgument, "no 24-bit picture to reduce");
  }
  const size_t rowBytes = 3 * static_cast<size_t>(source.width());
  const PaletteLookup* lookup = nullptr;
  std::unique_ptr<PaletteLookup> own;
  std::unique_ptr<DiffusionSpace> space;
  std::unique_ptr<uint8_t[]> ring;
  Image reduced;
  try {
    lookup = LookupFor(palette, own);
    space = std::make_unique<DiffusionSpace>(source.width(), source.height());
    // Left unset, as every row is written before it is read (the WebAssembly build's
    // library has no make_unique_for_overwrite).
    ring.reset(new uint8_t[kRingRows * rowBytes]);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
  if (Status s = CreateReduced(source, palette, reduced); !s) return s;
  DiffuseFast(TableRows{&source, &table, ring.get(), rowBytes}, source.width(), source.height(),
              reduced, *lookup, *space);
  result = std::move(reduced);
  return Status::Ok();
}

Status ReduceToPaletteReference(Image& image, const std::array<Rgb, 256>& palette) {
  return Reduce(image, palette, [&palette](Image& from, Image& to) {
    DiffusePlain(from, to, palette, [&palette](uint8_t r, uint8_t g, uint8_t b) {
      return NearestIndexBruteForce(palette, Rgb{r, g, b});
    });
  });
}

}  // namespace detail

}  // namespace pictavo
