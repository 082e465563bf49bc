/*
 * Supplies the colour tables that pixels are matched against, and the search for the nearest
 * entry. The grey tables and the 16-colour table are compile-time constants, while the 256-colour
 * one is copied from the Palm system palette on first use. Each accessor returns a view of static
 * storage, so callers may keep the span. FindNearestColor picks an arithmetic width that cannot
 * overflow for the colour given and leaves the scan to NearestFromLast.
 */
#include "bitmap/candidate_colors.h"

#include <array>
#include <cstddef>

#include "bitmap/palm_format.h"
#include "imaging/prepare/palm_palette.h"

namespace pictavo {
namespace {

// Spreads each ramp level over red, green and blue, keeping the ramp's order, so a level's
// position is its pixel value.
template <size_t N>
constexpr std::array<CandidateColor, N> GreyTable(const std::array<uint8_t, N>& ramp) {
  std::array<CandidateColor, N> table{};
  for (size_t i = 0; i < N; ++i) table[i] = {ramp[i], ramp[i], ramp[i]};
  return table;
}
// The ramps are named by bits per pixel, these tables by entries: kPalmGrey1 has 2 levels,
// kPalmGrey4 has 16.
constexpr std::array<CandidateColor, 2> kGrey2 = GreyTable(kPalmGrey1);
constexpr std::array<CandidateColor, 4> kGrey4 = GreyTable(kPalmGrey2);
constexpr std::array<CandidateColor, 16> kGrey16 = GreyTable(kPalmGrey4);
// The order is part of the output: an entry's position is the value stored in a pixel, from 0 for
// white to 15 for black.
constexpr std::array<CandidateColor, 16> kColor16 = {{{255, 255, 255},
                                                      {128, 128, 128},
                                                      {128, 0, 0},
                                                      {128, 128, 0},
                                                      {0, 128, 0},
                                                      {0, 128, 128},
                                                      {0, 0, 128},
                                                      {128, 0, 128},
                                                      {255, 0, 255},
                                                      {192, 192, 192},
                                                      {255, 0, 0},
                                                      {255, 255, 0},
                                                      {0, 255, 0},
                                                      {0, 255, 255},
                                                      {0, 0, 255},
                                                      {0, 0, 0}}};

}  // namespace

std::span<const CandidateColor> Grey2Palette() { return kGrey2; }
std::span<const CandidateColor> Grey4Palette() { return kGrey4; }
std::span<const CandidateColor> Grey16Palette() { return kGrey16; }
std::span<const CandidateColor> Color16Palette() { return kColor16; }

std::span<const CandidateColor> Color256Palette() {
  // Built once, on the first call; the language makes this initialization safe between threads.
  static const std::array<CandidateColor, kPalmPaletteSize> table = [] {
    std::array<CandidateColor, kPalmPaletteSize> t{};
    const auto& palm = PalmSystemPalette();
    for (size_t i = 0; i < t.size(); ++i) t[i] = {palm[i].red, palm[i].green, palm[i].blue};
    return t;
  }();
  return table;
}

namespace {

// Scans from the last entry and replaces the best only on a strictly smaller distance, so
// the highest index wins a tie.
template <typename Distance>
int NearestFromLast(Distance red, Distance green, Distance blue,
                    std::span<const CandidateColor> table) {
  // With an empty table the loop would not run and -1 would come back, hence the rule that a table
  // has entries.
  int best = static_cast<int>(table.size()) - 1;
  // Lets the first entry looked at win whatever its distance, so no largest value is needed for
  // either Distance type.
  bool found = false;
  Distance bestDistance = 0;
  for (int i = best; i >= 0; --i) {
    const CandidateColor& c = table[static_cast<size_t>(i)];
    // Widened before subtracting, so the difference itself cannot overflow in the 128-bit case.
    const Distance dr = Distance{c.red} - red;
    const Distance dg = Distance{c.green} - green;
    const Distance db = Distance{c.blue} - blue;
    const Distance distance = dr * dr + dg * dg + db * db;
    // In the 16-colour table (64, 0, 0) is 4096 away from both black at 15 and dark red at 2; 15
    // is seen first and stays.
    if (!found || distance < bestDistance) {
      found = true;
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

bool IsChannel(int32_t v) { return v >= 0 && v <= 255; }

}  // namespace

// Both branches follow the same rule and differ in number width alone. The largest sum for
// channels in 0..255 is 195075, which fits 32 bits as long as the table's entries are in that
// range too.
int FindNearestColor(int32_t red, int32_t green, int32_t blue,
                     std::span<const CandidateColor> table) {
  if (IsChannel(red) && IsChannel(green) && IsChannel(blue)) {
    return NearestFromLast<int32_t>(red, green, blue, table);  // at most 3 x 255^2
  }
  // A caller's colour outside 0..255 (a transparency request): squares of 32-bit
  // differences need more than 64 bits in sum.
  return NearestFromLast<__int128>(red, green, blue, table);
}

}  // namespace pictavo
