// An in-memory backend for testing the shell's core and the program's handlers without a
// display: windows are plain records, the event loop is a task queue the test drains.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend.hpp"
#include "core.hpp"

namespace veskaro::fakes {

// Document identities as channel scripts draw them: the top document's, and two frames'.
inline constexpr std::string_view TOP_DOCUMENT = "00000000000000000000000000000001";
inline constexpr std::string_view FRAME_DOCUMENT = "00000000000000000000000000000002";
inline constexpr std::string_view OTHER_FRAME_DOCUMENT = "00000000000000000000000000000003";

class FakeWindow final : public shell::detail::NativeWindow {
 public:
  FakeWindow(shell::WindowSettings settings, shell::detail::WindowObserver observer,
             std::vector<FakeWindow*>* live);
  ~FakeWindow() override;
  FakeWindow(const FakeWindow&) = delete;
  FakeWindow& operator=(const FakeWindow&) = delete;
  FakeWindow(FakeWindow&&) = delete;
  FakeWindow& operator=(FakeWindow&&) = delete;

  shell::Status navigate(const std::string& url) override;
  shell::Status show() override;
  shell::Status unminimize() override;
  shell::Status set_focus() override;
  shell::Status maximize() override;
  shell::Status set_fullscreen(bool fullscreen) override;
  shell::Status set_decorations(bool decorated) override;
  shell::Status set_outer_position(shell::PhysicalPosition position) override;
  shell::Status set_inner_size(shell::PhysicalSize size) override;

  [[nodiscard]] std::string title() const override { return settings.title; }
  [[nodiscard]] shell::PhysicalSize inner_size() const override { return size; }
  [[nodiscard]] shell::PhysicalPosition outer_position() const override { return position; }
  [[nodiscard]] double scale_factor() const override { return scale; }
  [[nodiscard]] bool is_maximized() const override { return maximized; }
  [[nodiscard]] bool is_minimized() const override { return minimized; }
  [[nodiscard]] bool is_visible() const override { return visible; }
  [[nodiscard]] bool is_decorated() const override { return decorated; }
  [[nodiscard]] bool is_fullscreen() const override { return fullscreen; }
  [[nodiscard]] shell::PhysicalPosition inner_position() const override { return position; }
  [[nodiscard]] shell::PhysicalSize outer_size() const override { return size; }
  [[nodiscard]] shell::Theme theme() const override { return shell::Theme::dark; }
  [[nodiscard]] bool is_focused() const override { return focused; }
  [[nodiscard]] bool is_enabled() const override { return true; }
  [[nodiscard]] bool is_resizable() const override { return settings.resizable; }
  [[nodiscard]] bool is_closable() const override { return true; }
  [[nodiscard]] bool is_maximizable() const override { return settings.resizable; }
  [[nodiscard]] bool is_minimizable() const override { return true; }
  [[nodiscard]] bool is_always_on_top() const override { return false; }
  shell::Status toggle_maximize() override;
  shell::Status toggle_devtools() override;
  shell::Status show_outside_bar(const std::optional<shell::OutsideBar>& bar) override;
  // Set: the user closes the window while its web view is still being made.
  shell::Status finish_opening() override;

  // What the engine would do: the user closes the window; a page calls a command (from the top
  // document unless another is named), and once a listen is granted its document waits for
  // events as the channel script does; a document goes; a page asks for a permission (the
  // request says whether this web view can put the question itself).
  void user_closes();
  shell::Result<std::string> page_calls(std::string origin, std::string command,
                                        std::string args = "null",
                                        const std::string& document = std::string(TOP_DOCUMENT));
  void document_goes(const std::string& document);
  shell::PermissionAnswer page_asks(const shell::PermissionRequest& request);

  shell::WindowSettings settings;
  shell::detail::WindowObserver observer;
  std::vector<std::string> navigations;
  std::vector<std::string> page_messages;  // messages delivered to the page, in order
  // The same, by the document they reached.
  std::map<std::string, std::vector<std::string>> document_messages;
  // Each bar the core asked for, by the origin it names; nothing for "take it away".
  std::vector<std::optional<std::string>> outside_bars;
  bool closed_while_opening = false;
  std::vector<std::string> commands;  // names of the commands received, in order
  shell::PhysicalSize size{1280, 840};
  shell::PhysicalPosition position{};
  double scale = 1.0;
  bool visible = false;
  bool maximized = false;
  bool minimized = false;
  bool decorated = true;
  bool fullscreen = false;
  bool focused = false;
  bool devtools_open = false;

 private:
  void wait_for_events(const std::string& document);

  std::set<std::string> waiting_;   // documents with a wait for events open
  std::vector<FakeWindow*>* live_;  // the backend's list of windows not yet released
};

class FakeBackend final : public shell::detail::Backend {
 public:
  shell::Status initialise(const shell::ShellConfiguration& configuration) override;
  [[nodiscard]] bool on_main_thread() const override { return main_thread; }
  shell::Result<std::unique_ptr<shell::detail::NativeWindow>> create_window(
      const shell::WindowSettings& settings,
      const std::vector<shell::InitializationScript>& extra_scripts,
      shell::detail::WindowObserver observer, shell::detail::NativeWindow* opener) override;
  shell::Result<std::vector<shell::Monitor>> monitors() override { return monitor_list; }
  shell::Result<shell::PhysicalPosition> cursor_position() override { return cursor; }
  shell::Result<std::string> user_folder(shell::UserFolder folder) override;
  void set_activation_token(std::string token) override { activation_token = std::move(token); }
  shell::Status open_url(std::string_view url) override;
  shell::Status reveal_item_in_dir(std::string_view path) override;
  void reveal_download(std::string path) override { revealed_downloads.push_back(std::move(path)); }
  // Runs on_ready, then the queued tasks until quit() or until none is left.
  void run(std::function<void()> on_ready) override;
  void quit() override { quitting = true; }
  shell::Status post(std::function<void()> task) override;

  // Runs queued tasks as the loop would; returns how many ran.
  std::size_t drain();
  [[nodiscard]] FakeWindow* window(std::string_view label) const;

  bool main_thread = true;
  bool quitting = false;
  std::vector<shell::Monitor> monitor_list{{.position = {0, 0},
                                            .size = {1920, 1080},
                                            .scale_factor = 1.0,
                                            .primary = true,
                                            .name = "screen"}};
  shell::PhysicalPosition cursor{10, 20};
  std::vector<std::string> opened_urls;
  std::vector<std::string> revealed_paths;
  std::vector<std::string> revealed_downloads;  // finished downloads shown in the background
  shell::Status open_result;                    // what open_url answers
  std::vector<std::vector<shell::InitializationScript>> extension_scripts;  // per window
  std::vector<FakeWindow*> created;  // the windows not yet released, in order (owned by the core)
  std::string activation_token;
  // Set: the next window's permission requests cannot be hooked, for this reason.
  std::optional<shell::Error> permission_hook_failure;
  // Set: the user closes every window while its web view is still being made.
  bool windows_close_while_opening = false;
  std::deque<std::function<void()>> tasks;
};

// A core over a fake backend, with the fake at hand.
struct FakeShell {
  explicit FakeShell(shell::ShellConfiguration configuration = {},
                     std::vector<std::unique_ptr<shell::Extension>> extensions = {},
                     shell::SetupHook setup = {});
  [[nodiscard]] shell::AppHandle app() { return shell::AppHandle(core.get()); }

  FakeBackend* backend;  // owned by the core
  std::unique_ptr<shell::detail::Core> core;
};

}  // namespace veskaro::fakes
