// The window-state store: remembers each window's size, place and modes across runs in a small
// JSON file in the user's config folder, and puts windows back there when they are created.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veskaro/shell/application.hpp"
#include "veskaro/shell/zoom.hpp"

namespace veskaro::shell {

// One window's saved state. Sizes are of the client area and positions of the outer frame's
// top-left corner, both in physical pixels. The fields are in the order the file lists them.
struct SavedWindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // Where the window was before its last recorded move; while maximized, where it was before
  // it was maximized, which is where it goes back to when un-maximized.
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  // The page zoom; files from before it was kept have none, which reads as 100 %.
  double zoom = DEFAULT_ZOOM;
  friend bool operator==(const SavedWindowState&, const SavedWindowState&) = default;
};

// Which parts of a window's state the store records and restores.
struct WindowStateKinds {
  bool size = true;
  bool position = true;
  bool maximized = true;
  bool visible = true;
  bool decorations = true;
  bool fullscreen = true;
  bool zoom = true;
  friend bool operator==(const WindowStateKinds&, const WindowStateKinds&) = default;
};

inline constexpr std::string_view DEFAULT_WINDOW_STATE_FILE_NAME = ".window-state.json";

struct WindowStateSettings {
  WindowStateKinds kinds;
  // The file's name inside the application's folder of the user's config folder.
  std::string file_name = std::string(DEFAULT_WINDOW_STATE_FILE_NAME);
  // Windows, by label, whose state is never written to the file.
  std::vector<std::string> labels_not_saved;
  // Windows, by label, that are never moved or resized from the file.
  std::vector<std::string> labels_not_restored;
};

// Loads the file while the application is built, restores each window before it is first
// shown, follows its resizes and moves, and writes the file on a normal exit. A missing or
// malformed file means an empty table; a failed write keeps the previous file whole.
class WindowStateStore final : public Extension {
 public:
  explicit WindowStateStore(WindowStateSettings settings = {});
  WindowStateStore(const WindowStateStore&) = delete;
  WindowStateStore& operator=(const WindowStateStore&) = delete;
  ~WindowStateStore() override;

  [[nodiscard]] std::string_view name() const override { return "window-state"; }
  Result<Startup> initialise(AppHandle app) override;
  void on_window_created(const Window& window) override;
  void on_window_event(const Window& window, const WindowEvent& event) override;
  void on_exit(AppHandle app) override;

  // The record held for the label, if any (for inspection; the file is written at exit).
  [[nodiscard]] std::optional<SavedWindowState> saved_state(std::string_view label) const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace veskaro::shell
