// A reduced copy of a whole picture, for a front end to show what a move of the kept part
// brings into view before the exact fit of the new part is ready.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"
#include "imaging/image.h"

namespace pictavo {

// The longest side of an overview: enough for the covering sizes a preview moves along.
constexpr int kOverviewSide = 960;

// Loads the picture at `path` whole and scales it so its longest side is at most
// kOverviewSide (a smaller picture keeps its size). The reasons are ImageLoad's. Scaling a
// picture decoded whole may use a side thread (see ImageResample).
Status LoadOverview(const std::string& path, Image& overview);
// The same from the picture file's bytes.
Status LoadOverviewFromMemory(std::span<const uint8_t> bytes, Image& overview);

}  // namespace pictavo
