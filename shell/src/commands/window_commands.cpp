/*
 * Builds the page commands that read window, web view, monitor and cursor state, plus two toggles.
 * Each command first resolves the addressed window through addressed_window, which refuses unknown
 * argument members and falls back to the caller's own label. The command then reads from that
 * window or from the backend's monitor list. Monitor answers go through monitor_json, which turns
 * a missing monitor into JSON null. The monitor for a window is the one under its centre, else the
 * one with the largest overlap, else the primary.
 */
#include "commands/window_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend.hpp"
#include "commands/arguments.hpp"
#include "core.hpp"

namespace veskaro::shell::commands {

namespace {

using Json = nlohmann::json;
using detail::NativeWindow;

// Edges are kept in 64 bits, with right and bottom exclusive, so adding a size to a 32-bit
// position cannot wrap.
struct Rect {
  std::int64_t left;
  std::int64_t top;
  std::int64_t right;   // exclusive
  std::int64_t bottom;  // exclusive
};

Rect rect_of(PhysicalPosition position, PhysicalSize size) {
  return Rect{position.x, position.y, std::int64_t{position.x} + size.width,
              std::int64_t{position.y} + size.height};
}

// Half-open: a point on the right or bottom edge lies outside the area.
bool holds(const Rect& area, std::int64_t x, std::int64_t y) {
  return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// Each side is below 2^33, so the product fits.
std::uint64_t overlap_area(const Rect& a, const Rect& b) {
  // Rectangles that only touch, or lie apart, give a zero or negative extent and count as no
  // overlap.
  const std::int64_t width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const std::int64_t height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  if (width <= 0 || height <= 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

const Monitor* primary_of(std::span<const Monitor> monitors) {
  // Returns the first monitor marked primary, or null when none is marked.
  const auto it = std::ranges::find_if(monitors, [](const Monitor& m) { return m.primary; });
  return it == monitors.end() ? nullptr : &*it;
}

const Monitor* monitor_containing(std::span<const Monitor> monitors, std::int64_t x,
                                  std::int64_t y) {
  // When monitors overlap, list order decides: the first one holding the point wins.
  const auto it = std::ranges::find_if(
      monitors, [&](const Monitor& m) { return holds(rect_of(m.position, m.size), x, y); });
  return it == monitors.end() ? nullptr : &*it;
}

Json theme_json(Theme theme) {
  return theme_name(theme);
}

Result<PhysicalPosition> point_argument(const Arguments& args) {
  // x and y are limited to the 32-bit range, so the casts below keep their values.
  constexpr std::int64_t MIN = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t MAX = std::numeric_limits<std::int32_t>::max();
  auto x = args.required_integer("x", MIN, MAX);
  if (!x) {
    return x.error();
  }
  auto y = args.required_integer("y", MIN, MAX);
  if (!y) {
    return y.error();
  }
  return PhysicalPosition{static_cast<std::int32_t>(*x), static_cast<std::int32_t>(*y)};
}

}  // namespace

const Monitor* monitor_containing(std::span<const Monitor> monitors, PhysicalPosition point) {
  return monitor_containing(monitors, point.x, point.y);
}

const Monitor* monitor_of_window(std::span<const Monitor> monitors, PhysicalPosition position,
                                 PhysicalSize size) {
  const Rect window = rect_of(position, size);
  // The centre decides first. A window at (-100, 0) sized 200 by 100 has its centre at (0, 50), so
  // it belongs to a monitor at the origin even though half of it lies off that monitor.
  const std::int64_t centre_x = window.left + std::int64_t{size.width} / 2;
  const std::int64_t centre_y = window.top + std::int64_t{size.height} / 2;
  if (const auto* holding = monitor_containing(monitors, centre_x, centre_y)) {
    return holding;
  }
  const Monitor* best = nullptr;
  std::uint64_t best_area = 0;
  // Otherwise the largest overlap wins, and the strict comparison keeps the earlier monitor on a
  // tie. A window touching no monitor falls back to the primary, which may be null.
  for (const auto& monitor : monitors) {
    const auto area = overlap_area(window, rect_of(monitor.position, monitor.size));
    if (area > best_area) {
      best = &monitor;
      best_area = area;
    }
  }
  return best != nullptr ? best : primary_of(monitors);
}

Json position_json(PhysicalPosition position) {
  return Json{{"x", position.x}, {"y", position.y}};
}

Json size_json(PhysicalSize size) {
  return Json{{"width", size.width}, {"height", size.height}};
}

Json monitor_json(const Monitor* monitor) {
  if (monitor == nullptr) {
    // A missing monitor is answered as JSON null rather than as an error.
    return nullptr;
  }
  return Json{{"name", monitor->name},
              {"position", position_json(monitor->position)},
              {"size", size_json(monitor->size)},
              {"scale_factor", monitor->scale_factor}};
}

namespace {

// The window named by the optional "label" member (the caller's when absent), after refusing
// every member not in `members`.
Result<NativeWindow*> addressed_window(const PageCaller& caller, const Arguments& args,
                                       std::initializer_list<std::string_view> members = {
                                           "label"}) {
  // Members are checked before the label is read, so an unknown member is reported ahead of any
  // problem with the label.
  if (auto only = args.allow_only(members); !only) {
    return only.error();
  }
  auto label = args.optional_text("label", MAX_LABEL_BYTES);
  if (!label) {
    return label.error();
  }
  // An absent label addresses the caller's own window.
  const std::string_view wanted = label->has_value() ? std::string_view(**label) : caller.label;
  auto* window = detail::core_of(caller.app)->find_window(wanted);
  if (window == nullptr) {
    // A label that names no window fails with not_found and quotes the label.
    return Error{ErrorKind::not_found, "no window labelled '" + std::string(wanted) + "'"};
  }
  return window;
}

// A read that needs nothing but the addressed window.
using WindowRead = Json (*)(const NativeWindow&);

PageCommand window_read(std::string_view name, WindowRead read) {
  // Captures the read function by value; the resulting command accepts only the label member.
  return {name, [read](const PageCaller& caller, const Arguments& args) -> Result<Json> {
            auto window = addressed_window(caller, args);
            if (!window) {
              return window.error();
            }
            return read(**window);
          }};
}

Result<Json> window_labels(const PageCaller& caller, const Arguments& args) {
  // Takes no members at all, not even label, and lists the labels of all windows.
  if (auto only = args.allow_only({}); !only) {
    return only.error();
  }
  return Json(detail::core_of(caller.app)->window_labels());
}

// The monitors, once the call's {label?} has named a window that exists.
Result<std::vector<Monitor>> monitors_for(const PageCaller& caller, const Arguments& args,
                                          std::initializer_list<std::string_view> members = {
                                              "label"}) {
  // The window is looked up only to validate the call; the monitor list does not depend on it.
  if (auto window = addressed_window(caller, args, members); !window) {
    return window.error();
  }
  return detail::core_of(caller.app)->backend().monitors();
}

Result<Json> current_monitor(const PageCaller& caller, const Arguments& args) {
  auto window = addressed_window(caller, args);
  if (!window) {
    return window.error();
  }
  // Monitors are fetched only after the window is found, so an unknown label fails before any
  // backend query.
  auto monitors = detail::core_of(caller.app)->backend().monitors();
  if (!monitors) {
    return monitors.error();
  }
  // Uses the outer rectangle, decorations included, to pick the monitor.
  return monitor_json(
      monitor_of_window(*monitors, (*window)->outer_position(), (*window)->outer_size()));
}

Result<Json> primary_monitor(const PageCaller& caller, const Arguments& args) {
  auto monitors = monitors_for(caller, args);
  if (!monitors) {
    return monitors.error();
  }
  // With no monitor marked primary, the answer is null.
  return monitor_json(primary_of(*monitors));
}

Result<Json> available_monitors(const PageCaller& caller, const Arguments& args) {
  auto monitors = monitors_for(caller, args);
  if (!monitors) {
    return monitors.error();
  }
  // Monitors are listed in backend order; an empty list gives [].
  Json list = Json::array();
  for (const auto& monitor : *monitors) {
    list.push_back(monitor_json(&monitor));
  }
  return list;
}

Result<Json> monitor_from_point(const PageCaller& caller, const Arguments& args) {
  // The window check also admits x and y; the point is then matched against the monitors without
  // reference to the window.
  if (auto window = addressed_window(caller, args, {"label", "x", "y"}); !window) {
    return window.error();
  }
  auto point = point_argument(args);
  if (!point) {
    return point.error();
  }
  auto monitors = detail::core_of(caller.app)->backend().monitors();
  if (!monitors) {
    return monitors.error();
  }
  return monitor_json(commands::monitor_containing(*monitors, *point));
}

Result<Json> cursor_position(const PageCaller& caller, const Arguments& args) {
  // Validates the addressed window, then reports the backend's cursor position, which does not
  // depend on that window.
  if (auto window = addressed_window(caller, args); !window) {
    return window.error();
  }
  auto position = detail::core_of(caller.app)->backend().cursor_position();
  if (!position) {
    return position.error();
  }
  return position_json(*position);
}

// For a custom title bar's double click: a window that cannot be maximized is not, but a
// maximized one can always be restored.
Result<Json> toggle_maximize(const PageCaller& caller, const Arguments& args) {
  auto window = addressed_window(caller, args);
  if (!window) {
    return window.error();
  }
  // Answers null whether or not the window changed.
  if ((*window)->is_maximized() || (*window)->is_maximizable()) {
    // A failing toggle passes its error back to the page.
    if (auto toggled = (*window)->toggle_maximize(); !toggled) {
      return toggled.error();
    }
  }
  return Json(nullptr);
}

Result<Json> toggle_devtools(const PageCaller& caller, const Arguments& args) {
  auto window = addressed_window(caller, args);
  if (!window) {
    return window.error();
  }
  // The backend's error is passed through unchanged; success answers null.
  if (auto toggled = (*window)->toggle_devtools(); !toggled) {
    return toggled.error();
  }
  return Json(nullptr);
}

}  // namespace

// The web view fills its window's client area, so its place within the window is the origin
// and its size the window's inner size.
std::vector<PageCommand> window_commands() {
  using W = const NativeWindow&;
  // webview:list and window:list share window_labels, and every window_read entry accepts only the
  // label member.
  return {
      // ------------------------------------------------------------ web views
      {"webview:list", window_labels},
      window_read("webview:position", [](W /*w*/) -> Json { return position_json({}); }),
      window_read("webview:size", [](W w) -> Json { return size_json(w.inner_size()); }),
      {"webview:toggle_devtools", toggle_devtools},
      // ------------------------------------------------------------ windows
      {"window:list", window_labels},
      window_read("window:title", [](W w) -> Json { return w.title(); }),
      window_read("window:theme", [](W w) -> Json { return theme_json(w.theme()); }),
      window_read("window:scale_factor", [](W w) -> Json { return w.scale_factor(); }),
      window_read("window:inner_position",
                  [](W w) -> Json { return position_json(w.inner_position()); }),
      window_read("window:outer_position",
                  [](W w) -> Json { return position_json(w.outer_position()); }),
      window_read("window:inner_size", [](W w) -> Json { return size_json(w.inner_size()); }),
      window_read("window:outer_size", [](W w) -> Json { return size_json(w.outer_size()); }),
      {"window:cursor_position", cursor_position},
      {"window:current_monitor", current_monitor},
      {"window:primary_monitor", primary_monitor},
      {"window:available_monitors", available_monitors},
      {"window:monitor_from_point", monitor_from_point},
      // Platform identifiers of mobile systems; a desktop window has neither.
      window_read("window:activity_name", [](W /*w*/) -> Json { return nullptr; }),
      window_read("window:scene_identifier", [](W /*w*/) -> Json { return nullptr; }),
      window_read("window:is_focused", [](W w) -> Json { return w.is_focused(); }),
      window_read("window:is_visible", [](W w) -> Json { return w.is_visible(); }),
      window_read("window:is_enabled", [](W w) -> Json { return w.is_enabled(); }),
      window_read("window:is_maximized", [](W w) -> Json { return w.is_maximized(); }),
      window_read("window:is_minimized", [](W w) -> Json { return w.is_minimized(); }),
      window_read("window:is_fullscreen", [](W w) -> Json { return w.is_fullscreen(); }),
      window_read("window:is_decorated", [](W w) -> Json { return w.is_decorated(); }),
      window_read("window:is_resizable", [](W w) -> Json { return w.is_resizable(); }),
      window_read("window:is_closable", [](W w) -> Json { return w.is_closable(); }),
      window_read("window:is_maximizable", [](W w) -> Json { return w.is_maximizable(); }),
      window_read("window:is_minimizable", [](W w) -> Json { return w.is_minimizable(); }),
      window_read("window:is_always_on_top", [](W w) -> Json { return w.is_always_on_top(); }),
      {"window:internal_toggle_maximize", toggle_maximize},
  };
}

}  // namespace veskaro::shell::commands
