// Resampling of part of a picture: the pixels of the region exactly as ImageResample would
// compute them in the whole resampled picture, without making the rest. The preparation
// pipeline uses it where a crop follows at once.
#pragma once

#include "imaging/image.h"
#include "base/status.h"

namespace pictavo::detail {

// `out` becomes the regionWidth x regionHeight part, starting at column regionX and row
// regionY (from the bottom), of `source` resampled to newWidth x newHeight. `out` may be
// `source` itself. On failure `out` is unchanged.
Status ResampleRegion(const Image& source, int newWidth, int newHeight, int regionX,
                      int regionY, int regionWidth, int regionHeight, Image& out);

}  // namespace pictavo::detail
