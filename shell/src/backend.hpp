// The boundary every platform backend implements. Nothing above it sees an engine type.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/event_mailbox.hpp"
#include "engine_facts.hpp"
#include "veskaro/shell/configuration.hpp"
#include "veskaro/shell/geometry.hpp"
#include "veskaro/shell/load_failure.hpp"
#include "veskaro/shell/outside_bar.hpp"
#include "veskaro/shell/result.hpp"
#include "veskaro/shell/user_folders.hpp"
#include "veskaro/shell/webview.hpp"
#include "veskaro/shell/window.hpp"
#include "veskaro/shell/window_builder.hpp"
#include "veskaro/shell/zoom.hpp"

namespace veskaro::shell::detail {

// A window and its web view, owned by the core and addressed by label.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  virtual Status navigate(const std::string& url) = 0;
  virtual Status show() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Status maximize() = 0;
  virtual Status set_fullscreen(bool fullscreen) = 0;
  virtual Status set_decorations(bool decorated) = 0;
  virtual Status set_outer_position(PhysicalPosition position) = 0;
  virtual Status set_inner_size(PhysicalSize size) = 0;
  // Called once the window has been placed and shown: makes what it still lacks (a web view
  // that its engine makes asynchronously) and waits for it. The user may close the window
  // meanwhile; it then reports its destruction as usual and this returns an error.
  virtual Status finish_opening() { return success(); }

  [[nodiscard]] virtual std::string title() const = 0;
  [[nodiscard]] virtual PhysicalSize inner_size() const = 0;
  [[nodiscard]] virtual PhysicalPosition outer_position() const = 0;
  [[nodiscard]] virtual double scale_factor() const = 0;
  [[nodiscard]] virtual bool is_maximized() const = 0;
  [[nodiscard]] virtual bool is_minimized() const = 0;
  [[nodiscard]] virtual bool is_visible() const = 0;
  [[nodiscard]] virtual bool is_decorated() const = 0;
  [[nodiscard]] virtual bool is_fullscreen() const = 0;
  [[nodiscard]] virtual PhysicalPosition inner_position() const = 0;
  [[nodiscard]] virtual PhysicalSize outer_size() const = 0;
  [[nodiscard]] virtual Theme theme() const = 0;
  [[nodiscard]] virtual bool is_focused() const = 0;
  [[nodiscard]] virtual bool is_enabled() const = 0;
  [[nodiscard]] virtual bool is_resizable() const = 0;
  [[nodiscard]] virtual bool is_closable() const = 0;
  [[nodiscard]] virtual bool is_maximizable() const = 0;
  [[nodiscard]] virtual bool is_minimizable() const = 0;
  [[nodiscard]] virtual bool is_always_on_top() const = 0;

  // Maximizes a normal window and restores a maximized one.
  virtual Status toggle_maximize() = 0;
  // Opens the engine's inspector, or closes it when open.
  virtual Status toggle_devtools() = 0;
  // Shows the bar above the page that says whose page it is, or takes it away (nothing). A
  // backend without one shows nothing.
  virtual Status show_outside_bar(const std::optional<OutsideBar>& /*bar*/) { return success(); }

  // The web view's page zoom (1.0 at 100 %), also before the view itself is made. A backend
  // without page zoom stays at 100 % and says so.
  [[nodiscard]] virtual double zoom() const { return DEFAULT_ZOOM; }
  virtual Status set_zoom(double /*zoom*/) {
    return Error{ErrorKind::unavailable, "this web view has no page zoom"};
  }
};

// How a native window reports back to the core. All calls come on the event-loop thread.
struct WindowObserver {
  std::function<void(const std::string& label, const WindowEvent& event)> on_event;
  // The window's close button: the core may veto by returning false.
  std::function<bool(const std::string& label)> on_close_requested;
  // The native window is gone; the core drops its record.
  std::function<void(const std::string& label)> on_destroyed;
  // The page asked for a window that the application supplies: the core builds it from the
  // settings, its web view related to the opener's, and returns it (nullptr on failure).
  std::function<NativeWindow*(const WindowSettings& settings, NativeWindow& opener)>
      on_create_window;
  // A page script called a native command through the page channel: the origin the engine
  // gave and the command and argument text as the channel script sent them, unchecked. The core
  // checks them (page_channel.hpp) before anything runs.
  std::function<Result<std::string>(const std::string& label, const PageCall& call)> on_page_call;
  // A document's channel waits for its next events (page_channel.hpp), with the identity it
  // sent, unchecked: the core answers through `respond`, now or later, at most once. The backend
  // makes the answer reach that document only; if it has gone, the answer goes nowhere.
  std::function<void(const std::string& label, const std::string& document,
                     commands::EventBatchResponder respond)>
      on_events_wanted;
  // A document's channel says the document that listened has gone.
  std::function<void(const std::string& label, const std::string& document)> on_document_gone;

  // Facts of the engine the core runs the shared rules on (engine_facts.hpp), for every backend
  // alike; the core fills these through EngineFacts::observe.
  // A key or mouse button press in the window.
  std::function<void(const std::string& label)> on_user_press;
  // A page asked for a new window at the address, the user or not (as the engine says): the
  // application's answer. An address that does not parse is denied.
  std::function<NewWindowAnswer(const std::string& label, std::string_view address,
                                bool user_initiated)>
      on_new_window_request;
  // The window's web view started a download: its id, or nothing when the engine must cancel it.
  std::function<std::optional<DownloadId>(const std::string& label, const std::string& url)>
      on_download_started;
  // Where the download goes, given the path the backend proposes; nothing cancels it.
  std::function<std::optional<std::string>(DownloadId id, std::string proposed_path)>
      on_download_destination;
  std::function<void(DownloadId id)> on_download_failed;
  // The download ended; engines may report a failure first. The saved file's path, if any.
  std::function<void(DownloadId id, std::optional<std::string> path)> on_download_finished;
  // A page asked for a permission (or asked what it would get, navigator.permissions.query):
  // what to do with it. The request says whether the backend can put the question itself.
  std::function<PermissionAnswer(const std::string& label, const PermissionRequest& request)>
      on_permission_request;
  // A granted page (the top document's address) shows a notification: whether it may now.
  std::function<bool(const std::string& label, const std::string& page_uri)> on_page_notification;
  // The web view's permission requests could not be hooked.
  std::function<void(const std::string& label, const Error& error)> on_permission_hook_failed;
  // The top document did not load, or its web process ended: what the window does about it.
  std::function<LoadFailureAnswer(const LoadFailure& failure)> on_load_failure;
  // A process of the window's engine ended: what the window does to bring the site back.
  std::function<WebProcessRecovery(const std::string& label, WebProcessFailure failure)>
      on_web_process_failed;
  // The web view could not be made again after its engine ended: the window can show nothing.
  std::function<void(const std::string& label, const Error& error)> on_web_view_lost;
};

// What a program fixes about its backend when it is linked; nothing a user or a page can change.
struct BackendSettings {
  // The web view may use fake cameras and microphones: only test programs turn this on, so that
  // permission requests fire on machines without capture devices.
  bool mock_capture_devices = false;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Creates the event loop on the calling thread.
  virtual Status initialise(const ShellConfiguration& configuration) = 0;
  [[nodiscard]] virtual bool on_main_thread() const = 0;

  virtual Result<std::unique_ptr<NativeWindow>> create_window(
      const WindowSettings& settings, const std::vector<InitializationScript>& extra_scripts,
      WindowObserver observer, NativeWindow* opener) = 0;
  virtual Result<std::vector<Monitor>> monitors() = 0;
  // The pointer's position on the virtual screen.
  virtual Result<PhysicalPosition> cursor_position() = 0;

  // The user's standard folders (XDG on Linux, known folders on Windows).
  virtual Result<std::string> user_folder(UserFolder folder) = 0;

  // The next set_focus of any window presents it with this token (empty: a current timestamp).
  virtual void set_activation_token(std::string token) = 0;

  // The system URL opener: hands an address to the user's default handler for its scheme,
  // and shows a file selected in its folder.
  virtual Status open_url(std::string_view url) = 0;
  virtual Status reveal_item_in_dir(std::string_view path) = 0;
  // The same without holding up the event loop: the outcome comes to on_done on the event-loop
  // thread. Backends that cannot launch in the background answer at once.
  virtual void open_url_in_background(std::string url, std::function<void(Status)> on_done) {
    const auto address = std::move(url);
    const auto done = std::move(on_done);
    done(open_url(address));
  }

  // Shows a finished download selected in its folder without holding up the event loop; when it
  // cannot be shown, a notice names the file instead, so the user always learns where it went.
  // Backends without a background way reveal at once.
  virtual void reveal_download(std::string path) {
    const auto where = std::move(path);
    (void)reveal_item_in_dir(where);
  }

  // Runs the loop until quit() is called.
  virtual void run(std::function<void()> on_ready) = 0;
  virtual void quit() = 0;
  // Queues the task to the event-loop thread; fails when the loop can take no more work.
  virtual Status post(std::function<void()> task) = 0;
};

std::unique_ptr<Backend> make_backend();

}  // namespace veskaro::shell::detail
