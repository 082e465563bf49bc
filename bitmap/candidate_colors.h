// The candidate colour tables of the palette kinds and the nearest-colour match that maps
// an RGB colour onto one of them. Index 0 is white in every table.
#pragma once

#include <cstdint>
#include <span>

namespace pictavo {

struct CandidateColor {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
};

std::span<const CandidateColor> Grey2Palette();     // kind '9'
std::span<const CandidateColor> Grey4Palette();     // kind ':'
std::span<const CandidateColor> Grey16Palette();    // kind ';'
std::span<const CandidateColor> Color16Palette();   // kind '<'
std::span<const CandidateColor> Color256Palette();  // kind '=': the Palm system palette

// Index of the entry nearest (squared distance) to the colour; on a tie the highest index
// wins, so black matches 255 in the system palette, not 230. `table` is never empty.
int FindNearestColor(int32_t red, int32_t green, int32_t blue,
                     std::span<const CandidateColor> table);

}  // namespace pictavo
