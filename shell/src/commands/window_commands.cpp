#include "commands/window_commands.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "backend.hpp"
#include "commands/catalogue.hpp"
#include "core.hpp"

namespace veskaro::shell::commands {

namespace {

using Json = nlohmann::json;
using detail::NativeWindow;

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

bool holds(const Rect& area, std::int64_t x, std::int64_t y) {
  return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// Each side is below 2^33, so the product fits.
std::uint64_t overlap_area(const Rect& a, const Rect& b) {
  const std::int64_t width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const std::int64_t height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  if (width <= 0 || height <= 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

const Monitor* primary_of(std::span<const Monitor> monitors) {
  const auto it = std::ranges::find_if(monitors, [](const Monitor& m) { return m.primary; });
  return it == monitors.end() ? nullptr : &*it;
}

const Monitor* monitor_containing(std::span<const Monitor> monitors, std::int64_t x,
                                  std::int64_t y) {
  const auto it = std::ranges::find_if(
      monitors, [&](const Monitor& m) { return holds(rect_of(m.position, m.size), x, y); });
  return it == monitors.end() ? nullptr : &*it;
}

Json theme_json(Theme theme) {
  return theme == Theme::dark ? "dark" : "light";
}

// The reads that need nothing but the addressed window. The web view fills its window's client
// area, so its place within the window is the origin and its size the window's inner size.
using WindowRead = Json (*)(const NativeWindow&);

constexpr auto WINDOW_READS = std::to_array<std::pair<std::string_view, WindowRead>>({
    {"window:title", [](const NativeWindow& w) -> Json { return w.title(); }},
    {"window:theme", [](const NativeWindow& w) -> Json { return theme_json(w.theme()); }},
    {"window:scale_factor", [](const NativeWindow& w) -> Json { return w.scale_factor(); }},
    {"window:inner_position",
     [](const NativeWindow& w) -> Json { return position_json(w.inner_position()); }},
    {"window:outer_position",
     [](const NativeWindow& w) -> Json { return position_json(w.outer_position()); }},
    {"window:inner_size", [](const NativeWindow& w) -> Json { return size_json(w.inner_size()); }},
    {"window:outer_size", [](const NativeWindow& w) -> Json { return size_json(w.outer_size()); }},
    // Platform identifiers of mobile systems; a desktop window has neither.
    {"window:activity_name", [](const NativeWindow& /*w*/) -> Json { return nullptr; }},
    {"window:scene_identifier", [](const NativeWindow& /*w*/) -> Json { return nullptr; }},
    {"window:is_focused", [](const NativeWindow& w) -> Json { return w.is_focused(); }},
    {"window:is_visible", [](const NativeWindow& w) -> Json { return w.is_visible(); }},
    {"window:is_enabled", [](const NativeWindow& w) -> Json { return w.is_enabled(); }},
    {"window:is_maximized", [](const NativeWindow& w) -> Json { return w.is_maximized(); }},
    {"window:is_minimized", [](const NativeWindow& w) -> Json { return w.is_minimized(); }},
    {"window:is_fullscreen", [](const NativeWindow& w) -> Json { return w.is_fullscreen(); }},
    {"window:is_decorated", [](const NativeWindow& w) -> Json { return w.is_decorated(); }},
    {"window:is_resizable", [](const NativeWindow& w) -> Json { return w.is_resizable(); }},
    {"window:is_closable", [](const NativeWindow& w) -> Json { return w.is_closable(); }},
    {"window:is_maximizable", [](const NativeWindow& w) -> Json { return w.is_maximizable(); }},
    {"window:is_minimizable", [](const NativeWindow& w) -> Json { return w.is_minimizable(); }},
    {"window:is_always_on_top", [](const NativeWindow& w) -> Json { return w.is_always_on_top(); }},
    {"webview:position",
     [](const NativeWindow& /*w*/) -> Json { return position_json(PhysicalPosition{}); }},
    {"webview:size", [](const NativeWindow& w) -> Json { return size_json(w.inner_size()); }},
});

Result<PhysicalPosition> point_argument(const Arguments& args) {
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
  const std::int64_t centre_x = window.left + std::int64_t{size.width} / 2;
  const std::int64_t centre_y = window.top + std::int64_t{size.height} / 2;
  if (const auto* holding = monitor_containing(monitors, centre_x, centre_y)) {
    return holding;
  }
  const Monitor* best = nullptr;
  std::uint64_t best_area = 0;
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
    return nullptr;
  }
  return Json{{"name", monitor->name},
              {"position", position_json(monitor->position)},
              {"size", size_json(monitor->size)},
              {"scale_factor", monitor->scale_factor}};
}

WindowCommands::WindowCommands(detail::Core& core) : core_(core) {
  // Named members, not a structured binding: clang 14 cannot capture those.
  for (const auto& entry : WINDOW_READS) {
    const auto read = entry.second;
    handlers_.emplace(entry.first,
                      [this, read](std::string_view caller, const Arguments& args) -> Result<Json> {
                        auto window = addressed_window(caller, args);
                        if (!window) {
                          return window.error();
                        }
                        return read(**window);
                      });
  }
  const auto bind = [this](auto member) {
    return [this, member](std::string_view caller, const Arguments& args) {
      return (this->*member)(caller, args);
    };
  };
  const auto list = [this](std::string_view /*caller*/, const Arguments& args) {
    return labels(args);
  };
  handlers_.emplace("window:list", list);
  handlers_.emplace("webview:list", list);
  handlers_.emplace("window:current_monitor", bind(&WindowCommands::current_monitor));
  handlers_.emplace("window:primary_monitor", bind(&WindowCommands::primary_monitor));
  handlers_.emplace("window:available_monitors", bind(&WindowCommands::available_monitors));
  handlers_.emplace("window:monitor_from_point", bind(&WindowCommands::monitor_from_point));
  handlers_.emplace("window:cursor_position", bind(&WindowCommands::cursor_position));
  handlers_.emplace("window:internal_toggle_maximize", bind(&WindowCommands::toggle_maximize));
  handlers_.emplace("webview:toggle_devtools", bind(&WindowCommands::toggle_devtools));
}

bool WindowCommands::handles(std::string_view command) const {
  return handlers_.contains(command);
}

Result<std::string> WindowCommands::call(std::string_view caller_label, std::string_view command,
                                         std::string_view args_json) {
  const auto handler = handlers_.find(command);
  if (handler == handlers_.end()) {
    return Error{ErrorKind::not_found, "no such command"};
  }
  return reply_to_call(args_json,
                       [&](const Arguments& args) { return handler->second(caller_label, args); });
}

Result<NativeWindow*> WindowCommands::addressed_window(
    std::string_view caller, const Arguments& args,
    std::initializer_list<std::string_view> members) const {
  if (auto only = args.allow_only(members); !only) {
    return only.error();
  }
  auto label = args.optional_text("label", MAX_LABEL_BYTES);
  if (!label) {
    return label.error();
  }
  const std::string_view wanted = label->has_value() ? std::string_view(**label) : caller;
  auto* window = core_.find_window(wanted);
  if (window == nullptr) {
    return Error{ErrorKind::not_found, "no window labelled '" + std::string(wanted) + "'"};
  }
  return window;
}

Result<Json> WindowCommands::labels(const Arguments& args) const {
  if (auto only = args.allow_only({}); !only) {
    return only.error();
  }
  return Json(core_.window_labels());
}

Result<Json> WindowCommands::current_monitor(std::string_view caller, const Arguments& args) const {
  auto window = addressed_window(caller, args);
  if (!window) {
    return window.error();
  }
  auto monitors = core_.backend().monitors();
  if (!monitors) {
    return monitors.error();
  }
  return monitor_json(
      monitor_of_window(*monitors, (*window)->outer_position(), (*window)->outer_size()));
}

Result<Json> WindowCommands::primary_monitor(std::string_view caller, const Arguments& args) const {
  if (auto window = addressed_window(caller, args); !window) {
    return window.error();
  }
  auto monitors = core_.backend().monitors();
  if (!monitors) {
    return monitors.error();
  }
  return monitor_json(primary_of(*monitors));
}

Result<Json> WindowCommands::available_monitors(std::string_view caller,
                                                const Arguments& args) const {
  if (auto window = addressed_window(caller, args); !window) {
    return window.error();
  }
  auto monitors = core_.backend().monitors();
  if (!monitors) {
    return monitors.error();
  }
  Json list = Json::array();
  for (const auto& monitor : *monitors) {
    list.push_back(monitor_json(&monitor));
  }
  return list;
}

Result<Json> WindowCommands::monitor_from_point(std::string_view caller,
                                                const Arguments& args) const {
  if (auto window = addressed_window(caller, args, {"label", "x", "y"}); !window) {
    return window.error();
  }
  auto point = point_argument(args);
  if (!point) {
    return point.error();
  }
  auto monitors = core_.backend().monitors();
  if (!monitors) {
    return monitors.error();
  }
  return monitor_json(monitor_containing(*monitors, *point));
}

Result<Json> WindowCommands::cursor_position(std::string_view caller, const Arguments& args) const {
  if (auto window = addressed_window(caller, args); !window) {
    return window.error();
  }
  auto position = core_.backend().cursor_position();
  if (!position) {
    return position.error();
  }
  return position_json(*position);
}

// For a custom title bar's double click: a window that cannot be maximized is not, but a
// maximized one can always be restored.
Result<Json> WindowCommands::toggle_maximize(std::string_view caller, const Arguments& args) {
  auto window = addressed_window(caller, args);
  if (!window) {
    return window.error();
  }
  if ((*window)->is_maximized() || (*window)->is_maximizable()) {
    if (auto toggled = (*window)->toggle_maximize(); !toggled) {
      return toggled.error();
    }
  }
  return Json(nullptr);
}

Result<Json> WindowCommands::toggle_devtools(std::string_view caller, const Arguments& args) {
  auto window = addressed_window(caller, args);
  if (!window) {
    return window.error();
  }
  if (auto toggled = (*window)->toggle_devtools(); !toggled) {
    return toggled.error();
  }
  return Json(nullptr);
}

}  // namespace veskaro::shell::commands
