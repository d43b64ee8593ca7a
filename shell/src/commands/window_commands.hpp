// The page commands that read windows and their web views (and the two that toggle a window's
// maximized state and its web view's inspector). A window is addressed by its label; a call
// that names none is about the caller's own window. Sizes and positions are physical pixels.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/arguments.hpp"
#include "veskaro/shell/geometry.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell::detail {
class Core;
class NativeWindow;
}  // namespace veskaro::shell::detail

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

class WindowCommands {
 public:
  explicit WindowCommands(detail::Core& core);

  [[nodiscard]] bool handles(std::string_view command) const;
  // Runs a command for a page of the window `caller_label`; the reply is JSON text. The
  // permission check comes first and is the caller's.
  Result<std::string> call(std::string_view caller_label, std::string_view command,
                           std::string_view args_json);

 private:
  using Handler =
      std::function<Result<nlohmann::json>(std::string_view caller, const Arguments& args)>;

  // The window named by the optional "label" member (the caller's when absent), after
  // refusing every member not in `members`.
  Result<detail::NativeWindow*> addressed_window(std::string_view caller, const Arguments& args,
                                                 std::initializer_list<std::string_view> members = {
                                                     "label"}) const;
  Result<nlohmann::json> labels(const Arguments& args) const;
  Result<nlohmann::json> current_monitor(std::string_view caller, const Arguments& args) const;
  Result<nlohmann::json> primary_monitor(std::string_view caller, const Arguments& args) const;
  Result<nlohmann::json> available_monitors(std::string_view caller, const Arguments& args) const;
  Result<nlohmann::json> monitor_from_point(std::string_view caller, const Arguments& args) const;
  Result<nlohmann::json> cursor_position(std::string_view caller, const Arguments& args) const;
  Result<nlohmann::json> toggle_maximize(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> toggle_devtools(std::string_view caller, const Arguments& args);

  detail::Core& core_;
  std::map<std::string_view, Handler, std::less<>> handlers_;
};

}  // namespace veskaro::shell::commands
