// Page zoom steps for the zoom shortcuts: the same ladder on every platform.
#pragma once

#include <array>

namespace veskaro::shell {

inline constexpr double DEFAULT_ZOOM = 1.0;
inline constexpr std::array<double, 17> ZOOM_LEVELS = {
    0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};

// The next level up (direction > 0) or down (direction < 0) from the current zoom, held at
// the ends of the ladder. A current value between two steps moves to the nearer step beyond it.
[[nodiscard]] double next_zoom_level(double current, int direction) noexcept;

}  // namespace veskaro::shell
