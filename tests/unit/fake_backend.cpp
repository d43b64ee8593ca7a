#include "fake_backend.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace veskaro::fakes {

using shell::Error;
using shell::ErrorKind;
using shell::Status;
using shell::success;

// `live` must outlive the window, since the destructor erases from it; the backend passes its own
// `created` list.
FakeWindow::FakeWindow(shell::WindowSettings window_settings,
                       shell::detail::WindowObserver window_observer,
                       std::vector<FakeWindow*>* live)
    : settings(std::move(window_settings)), observer(std::move(window_observer)), live_(live) {
  live_->push_back(this);
}

FakeWindow::~FakeWindow() {
  // std::erase removes every copy of this pointer, so window() can never return a released window.
  std::erase(*live_, this);
}

// Each window command appends its name before changing state, so tests can check both the order of
// calls and the result; every one succeeds.
Status FakeWindow::navigate(const std::string& url) {
  commands.emplace_back("navigate");
  navigations.push_back(url);
  return success();
}
Status FakeWindow::show() {
  commands.emplace_back("show");
  visible = true;
  return success();
}
Status FakeWindow::unminimize() {
  commands.emplace_back("unminimize");
  minimized = false;
  return success();
}
Status FakeWindow::set_focus() {
  commands.emplace_back("set_focus");
  return success();
}
Status FakeWindow::maximize() {
  commands.emplace_back("maximize");
  maximized = true;
  return success();
}
Status FakeWindow::set_fullscreen(bool value) {
  commands.emplace_back("set_fullscreen");
  fullscreen = value;
  return success();
}
Status FakeWindow::set_decorations(bool value) {
  commands.emplace_back("set_decorations");
  decorated = value;
  return success();
}
Status FakeWindow::set_outer_position(shell::PhysicalPosition value) {
  commands.emplace_back("set_outer_position");
  position = value;
  return success();
}
Status FakeWindow::set_inner_size(shell::PhysicalSize value) {
  commands.emplace_back("set_inner_size");
  size = value;
  return success();
}

// Both toggles flip the current value, so two calls in a row restore it.
Status FakeWindow::toggle_maximize() {
  commands.emplace_back("toggle_maximize");
  maximized = !maximized;
  return success();
}
Status FakeWindow::toggle_devtools() {
  commands.emplace_back("toggle_devtools");
  devtools_open = !devtools_open;
  return success();
}
// Unlike the other window commands, this adds nothing to `commands`; a request to remove the bar
// is stored as nullopt.
Status FakeWindow::show_outside_bar(const std::optional<shell::OutsideBar>& bar) {
  outside_bars.push_back(bar ? std::optional<std::string>(bar->origin) : std::nullopt);
  return success();
}

// Returns success unless the test set `closed_while_opening`; otherwise it runs the close path
// first, so the observer hears of the close before the core sees the error.
Status FakeWindow::finish_opening() {
  if (!closed_while_opening) {
    return success();
  }
  user_closes();
  return Error{ErrorKind::unavailable, "the window was closed before its web view was made"};
}

void FakeWindow::user_closes() {
  // A missing on_close_requested lets the close through; one that answers false vetoes it, and
  // on_destroyed is not called.
  if (observer.on_close_requested && !observer.on_close_requested(settings.label)) {
    return;
  }
  // The core drops its record of this window here; the object itself goes with a queued task.
  observer.on_destroyed(settings.label);
}

shell::Result<std::string> FakeWindow::page_calls(std::string origin, std::string command,
                                                  std::string args, const std::string& document) {
  // Worked out before the call, because `command` is moved into the PageCall.
  const bool listens = command == "app:listen" || command == "event:listen";
  auto answer =
      observer.on_page_call(settings.label, shell::PageCall{.origin = std::move(origin),
                                                            .document = document,
                                                            .command = std::move(command),
                                                            .args_json = std::move(args)});
  // Starts a wait only when the call succeeded and the document has none open, so a second listen
  // from one document does not start a second chain of waits.
  if (answer && listens && !waiting_.contains(document)) {
    wait_for_events(document);
  }
  return answer;
}

// As the channel script: each batch is posted in the document, which then waits again; an
// answer that is not a batch ends the waiting.
void FakeWindow::wait_for_events(const std::string& document) {
  waiting_.insert(document);
  observer.on_events_wanted(settings.label, document, [this, document](const std::string& batch) {
    // With exceptions off, text that is not JSON parses to a discarded value, which is not an
    // array and so also ends the wait.
    const auto messages = nlohmann::json::parse(batch, nullptr, /*allow_exceptions=*/false);
    if (!messages.is_array()) {
      waiting_.erase(document);
      return;
    }
    for (const auto& message : messages) {
      // Each element is re-serialised, so a batch `[1, {"a": 2}]` stores `1` and `{"a":2}` in both
      // lists.
      page_messages.push_back(message.dump());
      document_messages[document].push_back(message.dump());
    }
    // Asks again for the next batch; `waiting_` keeps the document.
    wait_for_events(document);
  });
}

void FakeWindow::document_goes(const std::string& document) {
  // Dropped first, so a later listen from a document with this id opens a fresh wait.
  waiting_.erase(document);
  observer.on_document_gone(settings.label, document);
}

shell::PermissionAnswer FakeWindow::page_asks(const shell::PermissionRequest& request) {
  return observer.on_permission_request(settings.label, request);
}

Status FakeBackend::initialise(const shell::ShellConfiguration& /*configuration*/) {
  return success();
}

shell::Result<std::unique_ptr<shell::detail::NativeWindow>> FakeBackend::create_window(
    const shell::WindowSettings& settings,
    const std::vector<shell::InitializationScript>& extra_scripts,
    shell::detail::WindowObserver observer, shell::detail::NativeWindow* /*opener*/) {
  if (permission_hook_failure) {
    // std::exchange empties the field, so the failure reaches only the next window created.
    observer.on_permission_hook_failed(settings.label, *std::exchange(permission_hook_failure, {}));
  }
  auto window = std::make_unique<FakeWindow>(settings, std::move(observer), &created);
  // Read when each window is made, so changing the flag affects only windows created afterwards.
  window->closed_while_opening = windows_close_while_opening;
  // One entry per created window, in the same order as `created`.
  extension_scripts.push_back(extra_scripts);
  return std::unique_ptr<shell::detail::NativeWindow>(std::move(window));
}

shell::Result<std::string> FakeBackend::user_folder(shell::UserFolder /*folder*/) {
  return Error{ErrorKind::not_found, "no folders in the fake"};
}

Status FakeBackend::open_url(std::string_view url) {
  opened_urls.emplace_back(url);
  // Records the URL even when `open_result` holds an error.
  return open_result;
}

Status FakeBackend::reveal_item_in_dir(std::string_view path) {
  revealed_paths.emplace_back(path);
  return success();
}

void FakeBackend::run(std::function<void()> on_ready) {
  on_ready();
  // Runs until the queue is empty; quit() only makes post() refuse new tasks.
  drain();
}

Status FakeBackend::post(std::function<void()> task) {
  // After quit() every post fails, so tasks queued afterwards never run.
  if (quitting) {
    return Error{ErrorKind::unavailable, "the event loop has ended"};
  }
  tasks.push_back(std::move(task));
  return success();
}

std::size_t FakeBackend::drain() {
  std::size_t ran = 0;
  while (!tasks.empty()) {
    // The task leaves the queue before it runs, so it may post more tasks; those join the back and
    // run in this same drain and are counted.
    auto task = std::move(tasks.front());
    tasks.pop_front();
    task();
    ++ran;
  }
  return ran;
}

FakeWindow* FakeBackend::window(std::string_view label) const {
  // The latest window of that label: labels come back after a window closes.
  const auto found =
      std::find_if(created.rbegin(), created.rend(),
                   [label](const FakeWindow* window) { return window->settings.label == label; });
  // Nullptr when no live window has that label.
  return found == created.rend() ? nullptr : *found;
}

FakeShell::FakeShell(shell::ShellConfiguration configuration,
                     std::vector<std::unique_ptr<shell::Extension>> extensions,
                     shell::SetupHook setup) {
  auto fake = std::make_unique<FakeBackend>();
  // Taken before ownership moves into the core.
  backend = fake.get();
  core = std::make_unique<shell::detail::Core>(std::move(configuration), std::move(fake),
                                               std::move(extensions), std::move(setup));
}

}  // namespace veskaro::fakes
