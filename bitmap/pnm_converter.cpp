/*
 * Parses a PNM header, checks the raster against it, and converts the pixels in one forward pass
 * into packed grey levels or 8-bit palette indices. ConvertPnm drives the work: it fills a
 * PnmReader, has CheckRaster walk a copy of it, sizes the bitmap, and hands the reader to
 * SetUpPnmBitmap. The two row converters share the reader's cursor and sample triple, calling
 * StartRow before each row and ReadPixel once per pixel from left to right. The order matters,
 * because the reader cannot step back and the converters write into rows that must already have
 * their full size.
 */
#include "bitmap/pnm_converter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "bitmap/candidate_colors.h"
#include "bitmap/palm_format.h"

namespace pictavo {
namespace {

// PNM allows at most 16-bit samples; the grey-level cache holds maxval + 1 entries.
constexpr int32_t kMaxPnmMaxval = 65535;
// The fill limit must stay below the slot count, so that a probe always meets an empty slot and
// ends. It must also stay at or above 256, so that every colour given a palette entry is cached
// and found again.
constexpr int kCacheSlots = 937;
constexpr int kCacheFillLimit = 468;  // half the slots, so probes stay short

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void WriteWordAt(std::vector<uint8_t>& data, size_t& o, uint32_t word) {
  StoreBe16(data.data() + o, word);
  o += 2;
}

// Handles 1, 2 and 4 bits per pixel. Pixels are gathered into 16-bit words and rows are written
// back to back without consulting rowBytes, so the rows must be padded to exactly 16 bits.
void PnmToGreyLevels(PalmBitmap& bitmap, PnmReader& reader) {
  const int p = bitmap.pixelSize;
  const int64_t maxLevel = (int64_t{1} << p) - 1;
  const int64_t maxval = reader.maxval;
  // One entry per possible grey, -1 until computed, so the division runs once for each distinct
  // grey. The maxval must not be 0 here; ConvertPnm rejects that earlier.
  std::vector<int32_t> cache(static_cast<size_t>(maxval) + 1, -1);
  size_t o = 0;
  for (int32_t y = 0; y < bitmap.height; ++y) {
    reader.StartRow();
    uint32_t a = 0;
    int k = 0;
    for (int32_t x = 0; x < bitmap.width; ++x) {
      reader.ReadPixel();
      int64_t grey = reader.red;
      // Equal channels skip the weighting; otherwise the weights 299, 587 and 114 add up to 1000,
      // which keeps the result within the sample range.
      if (!(reader.red == reader.green && reader.green == reader.blue)) {
        grey =
            (299 * int64_t{reader.red} + 587 * int64_t{reader.green} + 114 * int64_t{reader.blue}) /
            1000;
      }
      // Raw samples are not compared with the maxval beforehand, and a larger one would index past
      // the cache.
      grey = std::min(grey, maxval);
      int32_t& value = cache[static_cast<size_t>(grey)];
      if (value < 0) {
        // Rounds to the nearest level, then inverts it. With 2 bits and maxval 255, grey 100 gives
        // (300 + 127) / 255 = 1, stored as 3 - 1 = 2.
        const int64_t level = (grey * maxLevel + maxval / 2) / maxval;
        value = static_cast<int32_t>(level > maxLevel ? 0 : maxLevel - level);
      }
      a = (a << p) | static_cast<uint32_t>(value);  // white 0, black maxLevel
      k += p;
      if (k == 16) {
        WriteWordAt(bitmap.data, o, a);
        a = 0;
        k = 0;
      }
    }
    // Moves a partly filled word up so its pixels start at the top bit. Ten pixels of 2 bits leave
    // 4 bits after the first word, which are shifted by 12.
    if (k > 0) WriteWordAt(bitmap.data, o, a << (16 - k));
  }
}

// Keyed by the raw sample triple, before scaling to 8 bits. Samples are never negative, so -1
// cannot be mistaken for a colour.
struct CacheSlot {
  int32_t red = -1;  // empty while -1
  int32_t green = 0;
  int32_t blue = 0;
  int32_t index = 0;
};

// Fills the rows with 8-bit indices: into `palette` (colours in order of first appearance,
// index 0 once 256 are taken) or, without one, the nearest system-palette colour. Returns
// the number of colours, at most 256.
int PnmToIndexed(PalmBitmap& bitmap, PnmReader& reader, std::vector<CandidateColor>* palette) {
  std::vector<CacheSlot> slots(kCacheSlots);
  int used = 0;
  int count = 0;
  const int64_t maxval = reader.maxval;
  // Text samples may exceed maxval; they count as maxval so colours stay within 0..255.
  auto scale = [maxval](int32_t sample) {
    // Rounds down: a sample of 7 with maxval 15 becomes 1785 / 15 = 119.
    return static_cast<int32_t>(std::min<int64_t>(sample, maxval) * 255 / maxval);
  };
  size_t o = 0;
  for (int32_t y = 0; y < bitmap.height; ++y) {
    reader.StartRow();
    for (int32_t x = 0; x < bitmap.width; ++x) {
      reader.ReadPixel();
      const int32_t r = reader.red;
      const int32_t g = reader.green;
      const int32_t b = reader.blue;
      int64_t h = (((int64_t{r} + 37) ^ (int64_t{g} << 2)) + b) % kCacheSlots;
      if (h < 0) h += kCacheSlots;
      int32_t index = 0;
      while (true) {
        CacheSlot& slot = slots[static_cast<size_t>(h)];
        // An empty slot means the colour is not cached, since entries are never removed and a
        // stored one would have been met earlier in the probe.
        if (slot.red == -1) {
          const int32_t R = scale(r), G = scale(g), B = scale(b);
          if (palette) {
            if (count < 256) {
              // Raw triples are what is told apart, so with a maxval above 255 two close colours
              // can scale to the same entry and still take two places.
              palette->push_back({R, G, B});
              index = count;
            } else {
              index = 0;
            }
          } else {
            index = FindNearestColor(R, G, B, Color256Palette());
          }
          // Counts misses, not distinct colours: once the cache is full, an uncached colour is
          // counted each time it appears. The result is still right after the cap, because the
          // first 256 colours are all cached.
          if (count < INT32_MAX) ++count;
          if (used < kCacheFillLimit) {
            slot = {r, g, b, index};
            ++used;
          }
          break;
        }
        if (slot.red == r && slot.green == g && slot.blue == b) {
          index = slot.index;
          break;
        }
        h = (h + 1) % kCacheSlots;
      }
      bitmap.data[o++] = static_cast<uint8_t>(index);
    }
    // An odd width is padded by a single byte, which relies on rows being aligned to 16 bits.
    if (bitmap.rowBytes > bitmap.width) bitmap.data[o++] = 0;
  }
  return std::min(count, 256);
}

// Chooses the converter by pixel size; withColorTable has an effect only at 8 bits.
void SetUpPnmBitmap(PalmBitmap& bitmap, bool withColorTable, PnmReader& reader) {
  if (bitmap.pixelSize == 0) return;  // a kind PNM input does not give: no rows to fill
  if (bitmap.pixelSize < 8) {
    PnmToGreyLevels(bitmap, reader);
    return;
  }
  if (!withColorTable) {
    PnmToIndexed(bitmap, reader, nullptr);
    return;
  }
  std::vector<CandidateColor> palette;
  palette.reserve(256);
  // The rows are converted first because the table's length depends on how many colours turn up.
  // The table and the rows are then joined in a new block, table in front.
  const int count = PnmToIndexed(bitmap, reader, &palette);
  const size_t tableBytes = kPalmColorCountSize + kPalmColorEntrySize * static_cast<size_t>(count);
  std::vector<uint8_t> block(tableBytes + bitmap.data.size());
  StoreBe16(block.data(), static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    uint8_t* entry = &block[kPalmColorCountSize + kPalmColorEntrySize * static_cast<size_t>(i)];
    entry[0] = static_cast<uint8_t>(i);
    entry[1] = static_cast<uint8_t>(palette[static_cast<size_t>(i)].red);
    entry[2] = static_cast<uint8_t>(palette[static_cast<size_t>(i)].green);
    entry[3] = static_cast<uint8_t>(palette[static_cast<size_t>(i)].blue);
  }
  std::copy(bitmap.data.begin(), bitmap.data.end(),
            block.begin() + static_cast<ptrdiff_t>(tableBytes));
  bitmap.data = std::move(block);
  // Keeps dataSize in step with the enlarged data.
  bitmap.dataSize += static_cast<int32_t>(tableBytes);
  bitmap.hasColorTable = 1;
}

}  // namespace

void SkipSpaceAndComments(PnmReader& r) {
  while (r.cursor < r.text.size()) {
    const uint8_t c = r.text[r.cursor];
    if (IsSpace(c)) {
      ++r.cursor;
    } else if (c == '#') {
      // Stops at the line end without consuming it; the next turn of the outer loop takes it as
      // white space.
      while (r.cursor < r.text.size() && r.text[r.cursor] != '\n' && r.text[r.cursor] != '\r') {
        ++r.cursor;
      }
    } else {
      break;
    }
  }
}

int32_t ReadDecimal(PnmReader& r) {
  SkipSpaceAndComments(r);
  int64_t value = 0;
  while (r.cursor < r.text.size() && r.text[r.cursor] >= '0' && r.text[r.cursor] <= '9') {
    // Capping at each digit keeps the 64-bit product from overflowing, while the loop still
    // consumes the whole number. "99999999999" yields 2147483647 with the cursor after its last
    // digit.
    value = std::min<int64_t>(value * 10 + (r.text[r.cursor] - '0'), INT32_MAX);
    ++r.cursor;
  }
  return static_cast<int32_t>(value);
}

void PnmReader::StartRow() {
  // Raw bit rows begin on a fresh byte, so clearing the mask discards the padding bits of the
  // previous row. At width 10 each row takes two bytes and the last 6 bits are dropped.
  if (format == 4) bitMask = 0;
}

void PnmReader::ReadPixel() {
  switch (format) {
    case 1:
      SkipSpaceAndComments(*this);
      while (cursor < text.size()) {
        // Takes one character per pixel, so digits need no space between them: "1011" is four
        // pixels. In this format 1 means black, hence the inverted sample.
        const uint8_t c = text[cursor++];
        if (c == '0') {
          red = green = blue = 1;
          break;
        }
        if (c == '1') {
          red = green = blue = 0;
          break;
        }
      }
      break;
    case 2:
      red = green = blue = ReadDecimal(*this);
      break;
    case 3:
      red = ReadDecimal(*this);
      green = ReadDecimal(*this);
      blue = ReadDecimal(*this);
      break;
    case 4: {
      if (bitMask == 0) {
        if (cursor < text.size()) bitByte = text[cursor++];
        bitMask = 0x80;
      }
      // A set bit is black and gives sample 0; a clear bit gives 1, which is white at the maxval
      // of 1.
      const int32_t v = (bitByte & bitMask) ? 0 : 1;
      red = green = blue = v;
      bitMask >>= 1;
      break;
    }
    case 5:
    case 6: {
      // Samples above a maxval of 255 take two bytes, most significant first.
      const size_t sampleBytes = maxval > 255 ? 2 : 1;
      const size_t samples = format == 6 ? 3 : 1;
      // Checks for the whole pixel before reading, so a colour triple is never half updated.
      if (text.size() - cursor < sampleBytes * samples) break;
      int32_t v[3] = {};
      for (size_t i = 0; i < samples; ++i) {
        v[i] =
            sampleBytes == 2 ? static_cast<int32_t>(LoadBe16(text.data() + cursor)) : text[cursor];
        cursor += sampleBytes;
      }
      red = v[0];
      green = samples == 3 ? v[1] : v[0];
      blue = samples == 3 ? v[2] : v[0];
      break;
    }
    default:
      break;
  }
}

namespace {

// One number of the header; fails naming it when the header ends or holds no number there
// (a sign, a letter), as netpbm does.
Status ReadHeaderNumber(PnmReader& r, const char* what, int32_t& value) {
  SkipSpaceAndComments(r);
  if (r.cursor >= r.text.size()) {
    return Status::Fail(StatusKind::kMalformed,
                        std::string("PNM: the header ends before its ") + what);
  }
  // Tested before ReadDecimal, which returns 0 when no digit follows and so could not tell a
  // missing number from a real zero.
  if (r.text[r.cursor] < '0' || r.text[r.cursor] > '9') {
    return Status::Fail(StatusKind::kMalformed, std::string("PNM: the ") + what +
                                                    " is not a number (a '" +
                                                    static_cast<char>(r.text[r.cursor]) + "')");
  }
  value = ReadDecimal(r);
  return Status::Ok();
}

// The whole raster checked before any of it is converted: a raw one has all its bytes, a
// plain one only digits (0 and 1 for P1) and no sample above the maxval, as netpbm reads
// them. What is left after the last pixel (another picture of the file) is not read.
Status CheckRaster(const PnmReader& header, int32_t width, int32_t height) {
  const auto w = static_cast<uint64_t>(width);
  const auto h = static_cast<uint64_t>(height);
  const size_t left = header.text.size() - header.cursor;
  uint64_t need = 0;
  if (header.format == 4) {
    // Each row of raw bits is rounded up to whole bytes: width 10 and height 3 need 2 * 3 = 6.
    need = (w + 7) / 8 * h;
  } else if (header.format >= 5) {
    need = w * h * (header.format == 6 ? 3u : 1u) * (header.maxval > 255 ? 2u : 1u);
  }
  // Raw formats are checked by length alone; sample values above the maxval pass and are clamped
  // during conversion.
  if (header.format >= 4) {
    if (need <= left) return Status::Ok();
    return Status::Fail(StatusKind::kMalformed, "PNM: the pixel data ends early (" +
                                                    std::to_string(left) + " of " +
                                                    std::to_string(need) + " bytes)");
  }
  // Walks a copy, so the caller's cursor stays at the first sample for the conversion that
  // follows.
  PnmReader r = header;
  const uint64_t samples = w * h * (header.format == 3 ? 3u : 1u);
  for (uint64_t i = 0; i < samples; ++i) {
    SkipSpaceAndComments(r);
    if (r.cursor >= r.text.size()) {
      return Status::Fail(StatusKind::kMalformed, "PNM: the pixel data ends early (" +
                                                      std::to_string(i) + " of " +
                                                      std::to_string(samples) + " samples)");
    }
    const uint8_t c = r.text[r.cursor];
    if (header.format == 1) {
      if (c != '0' && c != '1') {
        return Status::Fail(StatusKind::kMalformed, std::string("PNM: a '") + static_cast<char>(c) +
                                                        "' among the pixels, where 0 or 1 belongs");
      }
      ++r.cursor;
      continue;
    }
    if (c < '0' || c > '9') {
      return Status::Fail(StatusKind::kMalformed, std::string("PNM: a '") + static_cast<char>(c) +
                                                      "' among the pixels, where a number belongs");
    }
    const int32_t v = ReadDecimal(r);
    if (v > header.maxval) {
      return Status::Fail(StatusKind::kMalformed, "PNM: a sample of " + std::to_string(v) +
                                                      " is above the maxval " +
                                                      std::to_string(header.maxval));
    }
  }
  return Status::Ok();
}

}  // namespace

Status ConvertPnm(std::span<const uint8_t> text, PalmBitmap& bitmap, BitmapKind kind,
                  bool withColorTable, const TransparencySpec& transparency) {
  PnmReader r;
  r.text = text;
  // The second character may be anything, so the difference can fall outside 1 to 6; the range
  // test below rejects it.
  r.format = (text.size() >= 2 && text[0] == 'P') ? text[1] - '0' : -1;
  if (r.format < 1 || r.format > 6)
    return Status::Fail(StatusKind::kNotThisFormat, "not a PNM file (no P1-P6 magic)");
  r.cursor = 2;
  int32_t width = 0;
  int32_t height = 0;
  if (Status s = ReadHeaderNumber(r, "width", width); !s) return s;
  if (Status s = ReadHeaderNumber(r, "height", height); !s) return s;
  // The bit formats have no maxval in their header, and their samples are 0 or 1.
  r.maxval = 1;
  if (r.format != 1 && r.format != 4) {
    if (Status s = ReadHeaderNumber(r, "maxval", r.maxval); !s) return s;
  }
  // The converters divide by the maxval.
  if (r.maxval == 0) return Status::Fail(StatusKind::kMalformed, "PNM maxval is 0");
  if (r.maxval > kMaxPnmMaxval) {
    return Status::Fail(StatusKind::kMalformed,
                        "PNM maxval " + std::to_string(r.maxval) + " is above 65535");
  }
  // Steps over one character only, because the first sample byte may itself have the value of a
  // white-space character.
  if (r.format >= 4 && r.cursor < text.size() && IsSpace(text[r.cursor])) ++r.cursor;
  if (width > 0 && height > 0) {
    if (Status s = CheckRaster(r, width, height); !s) return s;
  }

  // Built in a local and moved out at the end, so the failing returns leave the caller's bitmap as
  // it was.
  PalmBitmap b;
  switch (kind) {
    case BitmapKind::kGrey1:
      b.pixelSize = 1;
      break;
    case BitmapKind::kGrey2:
      b.pixelSize = 2;
      break;
    case BitmapKind::kGrey4:
      b.pixelSize = 4;
      break;
    case BitmapKind::kColor8:
      b.pixelSize = 8;
      break;
    default:
      b.pixelSize = 0;
      break;
  }
  // Has to precede SetUpPnmBitmap, whose converters store by position and never grow the data.
  if (Status s = SizePalmBitmap(b, width, height, b.pixelSize, 0); !s) {
    return s.WithPrefix("PNM: ");
  }
  b.version = b.pixelSize == 8 ? 2 : 1;
  SetUpPnmBitmap(b, withColorTable, r);
  if (transparency.mode == TransparencyMode::kIndex) {
    b.hasTransparency = 1;
    b.transparentIndex = transparency.index();
  }
  bitmap = std::move(b);
  return Status::Ok();
}

}  // namespace pictavo
