// The handheld a background is made for. The window stores the choice as a number (0, 1, 2
// in the order below); a stored number outside these is kept as it was read, written back
// unchanged, and fits and masks as the T3 does.
#pragma once

#include <cstdint>

namespace pictavo {

enum class TargetDisplay : int32_t { kT3 = 0, kTE = 1, kBoth = 2 };

// Before the user ever chose one.
inline constexpr TargetDisplay kDefaultTargetDisplay = TargetDisplay::kBoth;

// The stored number of a choice and back (every int32_t is a value of the type).
constexpr TargetDisplay TargetDisplayFromNumber(int32_t number) {
  return static_cast<TargetDisplay>(number);
}
constexpr int32_t NumberOf(TargetDisplay target) { return static_cast<int32_t>(target); }

}  // namespace pictavo
