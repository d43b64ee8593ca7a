// Fixed facts about the one application window.
#pragma once

#include <string_view>

#include "veskaro/shell/geometry.hpp"

namespace veskaro {

// The label of the one window and of its web view.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

inline constexpr shell::LogicalSize MAIN_WINDOW_INNER_SIZE{1280, 840};
inline constexpr shell::LogicalSize MAIN_WINDOW_MIN_INNER_SIZE{900, 600};
// Near-black with a blue tint: the window, and the web view beneath every page.
inline constexpr shell::Colour MAIN_WINDOW_BACKGROUND{5, 5, 10, 255};

}  // namespace veskaro
