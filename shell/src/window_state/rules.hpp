// What the window-state store decides, as plain functions over plain data: which operations
// put a window back, and how each window event changes its record.
#pragma once

#include <variant>
#include <vector>

#include "veskaro/shell/geometry.hpp"
#include "veskaro/shell/window_state.hpp"

namespace veskaro::shell::window_state {

struct SetDecorations {
  bool decorated = true;
  friend bool operator==(const SetDecorations&, const SetDecorations&) = default;
};
struct SetOuterPosition {
  PhysicalPosition position;
  friend bool operator==(const SetOuterPosition&, const SetOuterPosition&) = default;
};
struct SetInnerSize {
  PhysicalSize size;
  friend bool operator==(const SetInnerSize&, const SetInnerSize&) = default;
};
struct Maximize {
  friend bool operator==(const Maximize&, const Maximize&) = default;
};
struct SetFullscreen {
  bool fullscreen = false;
  friend bool operator==(const SetFullscreen&, const SetFullscreen&) = default;
};
struct Show {
  friend bool operator==(const Show&, const Show&) = default;
};
struct SetFocus {
  friend bool operator==(const SetFocus&, const SetFocus&) = default;
};
struct SetZoom {
  double zoom = DEFAULT_ZOOM;
  friend bool operator==(const SetZoom&, const SetZoom&) = default;
};
using WindowOperation = std::variant<SetDecorations, SetOuterPosition, SetInnerSize, Maximize,
                                     SetFullscreen, Show, SetFocus, SetZoom>;

// How to put a window back. With no saved record worth restoring, the window's present state
// becomes its record first. The operations then run in order; the first that fails ends them.
// The page zoom comes last, so a web view without zoom costs the window nothing else.
struct RestorePlan {
  bool record_present_state = false;
  std::vector<WindowOperation> operations;
  friend bool operator==(const RestorePlan&, const RestorePlan&) = default;
};

[[nodiscard]] RestorePlan plan_restore(const SavedWindowState* saved,
                                       const std::vector<Monitor>& monitors,
                                       const WindowStateKinds& kinds);

// True when a corner of the saved outer rectangle lies on one of the monitors: a window that
// can be reached and dragged back, however little of it shows.
[[nodiscard]] bool reaches_a_monitor(const SavedWindowState& saved,
                                     const std::vector<Monitor>& monitors);

// The window as read through its getters.
struct WindowSnapshot {
  PhysicalSize inner_size;
  PhysicalPosition outer_position;
  bool maximized = false;
  bool minimized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  double zoom = DEFAULT_ZOOM;
};

// The record a window gets from its present state when it has none to restore.
[[nodiscard]] SavedWindowState record_from(const WindowSnapshot& window);

// What the store remembers about a watched window between its events.
struct WatchState {
  // prev_x/prev_y already hold where the window was before its present maximize. A window
  // manager may move a maximizing window more than once (openbox goes through -1,-1 to 0,0),
  // and only the first of those moves may shift the pre-maximize place into prev_x/prev_y.
  bool prev_is_pre_maximize = false;
};

// The window's modes at the moment of an event.
struct WindowModes {
  bool maximized = false;
  bool minimized = false;
};

// Size of a normal window only: a maximized or minimized window's size is not the one to
// come back to.
void record_resize(SavedWindowState& saved, WatchState& watch, PhysicalSize size, WindowModes modes,
                   const WindowStateKinds& kinds);

// Moves of a normal window shift x/y into prev_x/prev_y. The first move of a maximizing window
// does the same, so prev_x/prev_y keep the pre-maximize place; further moves within the same
// maximize only update x/y. A "move" to the recorded place changes nothing.
void record_move(SavedWindowState& saved, WatchState& watch, PhysicalPosition position,
                 WindowModes modes, const WindowStateKinds& kinds);

// Refreshes the record from the window, as on a close request or at exit. Size and place are
// taken only from a normal window, and a zero size is never taken; the zoom is always taken. A
// window that was maximized without being seen to move is still where it was before, so its x/y
// become prev_x/prev_y.
void record_close(SavedWindowState& saved, WatchState& watch, const WindowSnapshot& window,
                  const WindowStateKinds& kinds);

}  // namespace veskaro::shell::window_state
