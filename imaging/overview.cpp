/*
 * Loads a picture and, when its longer side exceeds kOverviewSide, shrinks it in proportion to
 * fit.
 */
#include "imaging/overview.h"

#include <algorithm>
#include <utility>

#include "imaging/image_io.h"
#include "imaging/transform.h"

namespace pictavo {

Status LoadOverview(const std::string& path, Image& overview) {
  Image picture;
  if (Status s = ImageLoad(picture, path); !s) return s;
  const int longest = std::max(picture.width(), picture.height());
  if (longest > kOverviewSide) {
    const double scale = static_cast<double>(kOverviewSide) / longest;
    // The cast truncates, so a very thin picture's short side could come to 0; it stays at least
    // 1.
    const int width = std::max(1, static_cast<int>(picture.width() * scale));
    const int height = std::max(1, static_cast<int>(picture.height() * scale));
    if (Status s = ImageResample(picture, width, height); !s) return s;
  }
  // Assigned last, so a failed load or resample leaves the caller's overview untouched.
  overview = std::move(picture);
  return Status::Ok();
}

}  // namespace pictavo
