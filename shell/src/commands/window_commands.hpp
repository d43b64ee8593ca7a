// The page commands that read windows and their web views (and the two that toggle a window's
// maximized state and its web view's inspector). A window is addressed by its label; a call
// that names none is about the caller's own window. Sizes and positions are physical pixels.
#pragma once

#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "commands/command_table.hpp"
#include "veskaro/shell/geometry.hpp"

namespace veskaro::shell::commands {

// The monitor whose area holds the point, or nullptr. An area includes its top and left edges,
// not its bottom and right ones, so that side-by-side monitors never share a pixel.
[[nodiscard]] const Monitor* monitor_containing(std::span<const Monitor> monitors,
                                                PhysicalPosition point);

// The monitor a window is on: the one holding its centre, else the one it overlaps most (the
// first of equals), else the primary one; nullptr when there is none of these.
[[nodiscard]] const Monitor* monitor_of_window(std::span<const Monitor> monitors,
                                               PhysicalPosition position, PhysicalSize size);

[[nodiscard]] nlohmann::json position_json(PhysicalPosition position);
[[nodiscard]] nlohmann::json size_json(PhysicalSize size);
// {name, position, size, scale_factor}; null for no monitor.
[[nodiscard]] nlohmann::json monitor_json(const Monitor* monitor);

// The window: and webview: commands, for the command table. They reach the windows through
// the caller's application.
[[nodiscard]] std::vector<PageCommand> window_commands();

}  // namespace veskaro::shell::commands
