#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform_files.hpp"
#include "veskaro/shell/identity_names.hpp"
#include "veskaro/shell/window_state.hpp"
#include "window_state/rules.hpp"
#include "window_state/state_file.hpp"

namespace veskaro::shell {

namespace {

using window_state::WatchState;
using window_state::WindowModes;
using window_state::WindowSnapshot;

bool listed(const std::vector<std::string>& labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

Result<WindowModes> read_modes(const Window& window) {
  auto maximized = window.is_maximized();
  if (!maximized) {
    return maximized.error();
  }
  auto minimized = window.is_minimized();
  if (!minimized) {
    return minimized.error();
  }
  return WindowModes{.maximized = *maximized, .minimized = *minimized};
}

Result<WindowSnapshot> read_snapshot(const Window& window) {
  auto size = window.inner_size();
  auto position = window.outer_position();
  auto modes = read_modes(window);
  auto visible = window.is_visible();
  auto decorated = window.is_decorated();
  auto fullscreen = window.is_fullscreen();
  auto zoom = window.zoom();
  if (!size || !position || !modes || !visible || !decorated || !fullscreen || !zoom) {
    return Error{ErrorKind::unavailable, "the window's state cannot be read"};
  }
  return WindowSnapshot{
      .inner_size = *size,
      .outer_position = *position,
      .maximized = modes->maximized,
      .minimized = modes->minimized,
      .visible = *visible,
      .decorated = *decorated,
      .fullscreen = *fullscreen,
      .zoom = *zoom,
  };
}

Status apply(const Window& window, const window_state::WindowOperation& operation) {
  using namespace window_state;
  return std::visit(
      [&window](const auto& op) -> Status {
        using Op = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<Op, SetDecorations>) {
          return window.set_decorations(op.decorated);
        } else if constexpr (std::is_same_v<Op, SetOuterPosition>) {
          return window.set_outer_position(op.position);
        } else if constexpr (std::is_same_v<Op, SetInnerSize>) {
          return window.set_inner_size(op.size);
        } else if constexpr (std::is_same_v<Op, Maximize>) {
          return window.maximize();
        } else if constexpr (std::is_same_v<Op, SetFullscreen>) {
          return window.set_fullscreen(op.fullscreen);
        } else if constexpr (std::is_same_v<Op, Show>) {
          return window.show();
        } else if constexpr (std::is_same_v<Op, SetZoom>) {
          return window.set_zoom(op.zoom);
        } else {
          static_assert(std::is_same_v<Op, SetFocus>);
          return window.set_focus();
        }
      },
      operation);
}

// Skips the window's resize and move reports for as long as the store itself moves it.
class RestoringLock {
 public:
  explicit RestoringLock(bool& held) : held_(held) { held_ = true; }
  RestoringLock(const RestoringLock&) = delete;
  RestoringLock& operator=(const RestoringLock&) = delete;
  ~RestoringLock() { held_ = false; }

 private:
  bool& held_;
};

}  // namespace

// Every hook runs on the event-loop thread, so the table needs no lock of its own. Window
// commands are issued with no reference into the table held, since a backend may report the
// resulting events before the command returns.
class WindowStateStore::Impl {
 public:
  explicit Impl(WindowStateSettings settings) : settings_(std::move(settings)) {}

  void load(const AppHandle& app) {
    app_ = app;
    auto folder = app.user_folder(UserFolder::config);
    if (!folder) {
      return;
    }
    path_ = *folder + "/" + state_folder_name(app.config().identifier) + "/" + settings_.file_name;
    // A save the process did not live to finish leaves its temporary file; the state file
    // itself is whole either way.
    detail::remove_stale_replacements(*path_);
    // A missing, malformed or oversized file is the same as no saved state; the next exit
    // rewrites it.
    if (auto table = window_state::read_state_file(*path_)) {
      table_ = std::move(table).value();
    }
  }

  void restore(const Window& window) {
    const std::string& label = window.label();
    auto& watch = watched_[label];
    if (!listed(settings_.labels_not_restored, label)) {
      const RestoringLock lock(restoring_);
      run_restore(window, watch);
    }
    // A window whose restore failed early still gets a record for its events to fill.
    (void)table_.insert_if_absent(label, SavedWindowState{});
  }

  void record(const Window& window, const WindowEvent& event) {
    const auto watch = watched_.find(window.label());
    if (watch == watched_.end()) {
      return;
    }
    if (std::holds_alternative<WindowDestroyed>(event)) {
      watched_.erase(watch);
      return;
    }
    if (std::holds_alternative<WindowCloseRequested>(event)) {
      (void)refresh(window, watch->second);
      return;
    }
    if (restoring_) {
      return;
    }
    const auto modes = read_modes(window);
    auto* saved = table_.find(window.label());
    if (!modes || saved == nullptr) {
      return;
    }
    if (const auto* resized = std::get_if<WindowResized>(&event)) {
      window_state::record_resize(*saved, watch->second, resized->size, *modes, settings_.kinds);
    } else if (const auto* moved = std::get_if<WindowMoved>(&event)) {
      window_state::record_move(*saved, watch->second, moved->position, *modes, settings_.kinds);
    }
  }

  void save(const AppHandle& app) {
    for (const auto& window : app.windows()) {
      const auto watch = watched_.find(window.label());
      if (watch != watched_.end() && !refresh(window, watch->second)) {
        return;
      }
    }
    if (!path_) {
      return;
    }
    // Failing to write keeps the previous file whole; there is nobody to tell at exit.
    (void)window_state::write_state_file(*path_, savable_table());
  }

  [[nodiscard]] std::optional<SavedWindowState> saved_state(std::string_view label) const {
    const auto* saved = table_.find(label);
    return saved == nullptr ? std::nullopt : std::optional<SavedWindowState>(*saved);
  }

 private:
  void run_restore(const Window& window, WatchState& watch) {
    const std::string& label = window.label();
    const auto* saved = table_.find(label);
    std::vector<Monitor> monitors;
    if (saved != nullptr && app_) {
      // Without the monitor list the place is left to the shell; the size still comes back.
      if (auto listed_monitors = app_->available_monitors()) {
        monitors = std::move(listed_monitors).value();
      }
    }
    const auto plan = window_state::plan_restore(saved, monitors, settings_.kinds);
    if (plan.record_present_state) {
      auto present = read_snapshot(window);
      if (!present) {
        return;
      }
      table_.set(label, window_state::record_from(*present));
    } else {
      watch.prev_is_pre_maximize = saved->maximized;
    }
    for (const auto& operation : plan.operations) {
      if (!apply(window, operation)) {
        return;
      }
    }
  }

  // Refreshes the window's record from the window itself; false when it cannot be read.
  bool refresh(const Window& window, WatchState& watch) {
    auto present = read_snapshot(window);
    auto* saved = table_.find(window.label());
    if (!present || saved == nullptr) {
      return present.ok();
    }
    window_state::record_close(*saved, watch, *present, settings_.kinds);
    return true;
  }

  [[nodiscard]] window_state::StateTable savable_table() const {
    window_state::StateTable savable;
    for (const auto& [label, state] : table_.entries()) {
      if (!listed(settings_.labels_not_saved, label)) {
        savable.set(label, state);
      }
    }
    return savable;
  }

  WindowStateSettings settings_;
  std::optional<AppHandle> app_;
  std::optional<std::string> path_;
  window_state::StateTable table_;
  std::map<std::string, WatchState, std::less<>> watched_;
  bool restoring_ = false;
};

WindowStateStore::WindowStateStore(WindowStateSettings settings)
    : impl_(std::make_unique<Impl>(std::move(settings))) {}

WindowStateStore::~WindowStateStore() = default;

Result<Startup> WindowStateStore::initialise(AppHandle app) {
  impl_->load(app);
  return Startup::proceed;
}

void WindowStateStore::on_window_created(const Window& window) {
  impl_->restore(window);
}

void WindowStateStore::on_window_event(const Window& window, const WindowEvent& event) {
  impl_->record(window, event);
}

void WindowStateStore::on_exit(AppHandle app) {
  impl_->save(app);
}

std::optional<SavedWindowState> WindowStateStore::saved_state(std::string_view label) const {
  return impl_->saved_state(label);
}

}  // namespace veskaro::shell
