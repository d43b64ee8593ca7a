#include "veskaro/shell/zoom.hpp"

#include <algorithm>

namespace veskaro::shell {

namespace {
// Zoom levels come back from engines with rounding; treat values this close as equal.
constexpr double kTolerance = 0.005;
}  // namespace

double next_zoom_level(double current, int direction) noexcept {
  if (direction > 0) {
    const auto it = std::ranges::find_if(
        kZoomLevels, [&](double level) { return level > current + kTolerance; });
    return it == kZoomLevels.end() ? kZoomLevels.back() : *it;
  }
  if (direction < 0) {
    const auto it = std::find_if(kZoomLevels.rbegin(), kZoomLevels.rend(),
                                 [&](double level) { return level < current - kTolerance; });
    return it == kZoomLevels.rend() ? kZoomLevels.front() : *it;
  }
  return current;
}

}  // namespace veskaro::shell
