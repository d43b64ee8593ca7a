#include "veskaro/shell/zoom.hpp"

#include <algorithm>

namespace veskaro::shell {

namespace {
// Zoom levels come back from engines with rounding; treat values this close as equal.
constexpr double TOLERANCE = 0.005;
}  // namespace

double next_zoom_level(double current, int direction) noexcept {
  if (direction > 0) {
    const auto it = std::ranges::find_if(ZOOM_LEVELS,
                                         [&](double level) { return level > current + TOLERANCE; });
    return it == ZOOM_LEVELS.end() ? ZOOM_LEVELS.back() : *it;
  }
  if (direction < 0) {
    const auto it = std::find_if(ZOOM_LEVELS.rbegin(), ZOOM_LEVELS.rend(),
                                 [&](double level) { return level < current - TOLERANCE; });
    return it == ZOOM_LEVELS.rend() ? ZOOM_LEVELS.front() : *it;
  }
  return current;
}

}  // namespace veskaro::shell
