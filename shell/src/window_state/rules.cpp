/*
 * Pure rules for saving and restoring a window's place and modes. plan_restore turns a saved
 * record into an ordered list of operations on the window. record_from, record_resize, record_move
 * and record_close keep a SavedWindowState current from the window's events. The record functions
 * share a WatchState, whose prev_is_pre_maximize flag says whether prev_x and prev_y already hold
 * the place the window had before it was maximized. plan_restore and those three record functions
 * touch only the kinds enabled in WindowStateKinds.
 */
#include "window_state/rules.hpp"

#include <array>
#include <cstdint>

namespace veskaro::shell::window_state {

namespace {

struct Point {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The test is half-open. For a monitor at (0,0) that is 1920 by 1080, x runs from 0 to 1919, so a
// corner at x 1920 does not lie on this monitor.
bool lies_on(const Point& corner, const Monitor& monitor) {
  const std::int64_t left = monitor.position.x;
  const std::int64_t top = monitor.position.y;
  return left <= corner.x && corner.x < left + monitor.size.width && top <= corner.y &&
         corner.y < top + monitor.size.height;
}

PhysicalPosition restore_position(const SavedWindowState& saved) {
  // A maximized window goes to its pre-maximize place first, so un-maximizing finds it there.
  return saved.maximized ? PhysicalPosition{saved.prev_x, saved.prev_y}
                         : PhysicalPosition{saved.x, saved.y};
}

}  // namespace

// Only the four corners are tested. For example, a window at (-500,100) that is 400 by 300 has its
// right edge at -100. With one monitor at (0,0), none of its corners lies on it, so its position
// is not restored.
bool reaches_a_monitor(const SavedWindowState& saved, const std::vector<Monitor>& monitors) {
  const std::int64_t left = saved.x;
  const std::int64_t top = saved.y;
  const std::int64_t right = left + saved.width;
  const std::int64_t bottom = top + saved.height;
  const std::array<Point, 4> corners = {Point{left, top}, Point{right, top}, Point{left, bottom},
                                        Point{right, bottom}};
  for (const auto& monitor : monitors) {
    for (const auto& corner : corners) {
      if (lies_on(corner, monitor)) {
        return true;
      }
    }
  }
  return false;
}

RestorePlan plan_restore(const SavedWindowState* saved, const std::vector<Monitor>& monitors,
                         const WindowStateKinds& kinds) {
  // No record, or one equal to the default, means the window is just shown and focused, and
  // recording starts from its present state.
  if (saved == nullptr || *saved == SavedWindowState{}) {
    return RestorePlan{.record_present_state = true, .operations = {Show{}, SetFocus{}}};
  }
  // The operations run in the order added. Place and size come before Maximize, so they are what
  // the window returns to, and Show and SetFocus follow them.
  RestorePlan plan;
  if (kinds.decorations) {
    plan.operations.emplace_back(SetDecorations{saved->decorated});
  }
  // A position that no longer reaches any monitor is skipped, leaving the window where it was
  // made.
  if (kinds.position && reaches_a_monitor(*saved, monitors)) {
    plan.operations.emplace_back(SetOuterPosition{restore_position(*saved)});
  }
  if (kinds.size) {
    plan.operations.emplace_back(SetInnerSize{PhysicalSize{saved->width, saved->height}});
  }
  if (kinds.maximized && saved->maximized) {
    plan.operations.emplace_back(Maximize{});
  }
  if (kinds.fullscreen) {
    plan.operations.emplace_back(SetFullscreen{saved->fullscreen});
  }
  // A window saved as hidden gets no Show or SetFocus from the plan.
  if (kinds.visible && saved->visible) {
    plan.operations.emplace_back(Show{});
    plan.operations.emplace_back(SetFocus{});
  }
  // A zoom equal to DEFAULT_ZOOM adds no operation.
  if (kinds.zoom && saved->zoom != DEFAULT_ZOOM) {
    plan.operations.emplace_back(SetZoom{saved->zoom});
  }
  return plan;
}

// prev_x and prev_y start at 0; the first move that changes the position copies the old place into
// them.
SavedWindowState record_from(const WindowSnapshot& window) {
  return SavedWindowState{
      .width = window.inner_size.width,
      .height = window.inner_size.height,
      .x = window.outer_position.x,
      .y = window.outer_position.y,
      .prev_x = 0,
      .prev_y = 0,
      .maximized = window.maximized,
      .visible = window.visible,
      .decorated = window.decorated,
      .fullscreen = window.fullscreen,
      .zoom = window.zoom,
  };
}

void record_resize(SavedWindowState& saved, WatchState& watch, PhysicalSize size, WindowModes modes,
                   const WindowStateKinds& kinds) {
  // While the window is maximized or minimized, its size comes from that mode, so nothing is
  // recorded and the flag is left as it is.
  if (modes.maximized || modes.minimized) {
    return;
  }
  // A normal window again: the next maximize starts a new pre-maximize place.
  watch.prev_is_pre_maximize = false;
  if (kinds.size) {
    saved.width = size.width;
    saved.height = size.height;
  }
}

void record_move(SavedWindowState& saved, WatchState& watch, PhysicalPosition position,
                 WindowModes modes, const WindowStateKinds& kinds) {
  if (modes.minimized || !kinds.position) {
    return;
  }
  if (!modes.maximized) {
    watch.prev_is_pre_maximize = false;
  }
  // An unchanged position records nothing, so repeated move events leave prev_x and prev_y alone.
  if (position == PhysicalPosition{saved.x, saved.y}) {
    return;
  }
  // Example: a normal window at (100,100) is maximized and reported at (0,0). prev becomes
  // (100,100) and the flag is set, so later moves while maximized keep (100,100). A move as a
  // normal window clears the flag again.
  if (!watch.prev_is_pre_maximize) {
    saved.prev_x = saved.x;
    saved.prev_y = saved.y;
    watch.prev_is_pre_maximize = modes.maximized;
  }
  saved.x = position.x;
  saved.y = position.y;
}

void record_close(SavedWindowState& saved, WatchState& watch, const WindowSnapshot& window,
                  const WindowStateKinds& kinds) {
  // Each mode is taken from the window at close, but only if its kind is enabled.
  if (kinds.maximized) {
    saved.maximized = window.maximized;
  }
  if (kinds.visible) {
    saved.visible = window.visible;
  }
  if (kinds.decorations) {
    saved.decorated = window.decorated;
  }
  if (kinds.fullscreen) {
    saved.fullscreen = window.fullscreen;
  }
  if (kinds.zoom) {
    saved.zoom = window.zoom;
  }
  // If a window closes maximized and no move has captured its pre-maximize place, that place is
  // taken from the last normal position saved.
  if (window.maximized && !watch.prev_is_pre_maximize && kinds.position) {
    saved.prev_x = saved.x;
    saved.prev_y = saved.y;
    watch.prev_is_pre_maximize = true;
  }
  // A maximized or minimized window's size and position at close are not its normal ones, so the
  // last recorded ones stay.
  if (window.maximized || window.minimized) {
    return;
  }
  // A zero width or height is not saved, so the earlier size stays.
  if (kinds.size && window.inner_size.width != 0 && window.inner_size.height != 0) {
    saved.width = window.inner_size.width;
    saved.height = window.inner_size.height;
  }
  if (kinds.position) {
    saved.x = window.outer_position.x;
    saved.y = window.outer_position.y;
  }
}

}  // namespace veskaro::shell::window_state
