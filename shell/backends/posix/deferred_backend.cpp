/*
 * Stands in for a GUI backend that is loaded only when initialise runs, using the loader it was
 * given. Until then, calls that need the toolkit fail with an unavailable error, while posted
 * tasks and an activation token are kept. Initialise then hands the kept tasks and token to the
 * loaded backend. mutex_ guards gui_ and early_tasks_ together, so post can be called from another
 * thread while initialise runs.
 */
#include "deferred_backend.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "../../src/system_folders.hpp"

namespace veskaro::shell::posix {

namespace {

// On Linux the main thread's thread id equals the process id, and every other thread's id differs
// from it.
bool is_process_main_thread() noexcept {
  return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

}  // namespace

DeferredBackend::DeferredBackend(Loader loader) : loader_(std::move(loader)) {}

DeferredBackend::~DeferredBackend() = default;

// Order matters: the thread and duplicate checks come before loading, and the kept tasks and token
// reach the loaded backend before its own initialise. A second call fails instead of loading the
// toolkit twice.
Status DeferredBackend::initialise(const ShellConfiguration& configuration) {
  if (!is_process_main_thread()) {
    return Error{ErrorKind::not_allowed, "the event loop can only be created on the main thread"};
  }
  if (gui_) {
    return Error{ErrorKind::not_allowed, "the backend is initialised already"};
  }
  auto gui = loader_();
  if (!gui) {
    return gui.error();
  }
  std::vector<std::function<void()>> waiting;
  {
    // Setting gui_ and taking the queue under one lock means a concurrent post either lands in the
    // queue taken here or goes straight to the new backend, so no task is lost.
    const std::lock_guard lock(mutex_);
    gui_ = std::move(gui).value();
    waiting.swap(early_tasks_);
  }
  // The kept tasks are posted in the order they arrived.
  for (auto& task : waiting) {
    // A fresh loop takes work; were it to refuse, the task could not have run anyway.
    (void)gui_->post(std::move(task));
  }
  // std::exchange leaves the kept token empty, so it is handed over only once.
  if (!early_activation_token_.empty()) {
    gui_->set_activation_token(std::exchange(early_activation_token_, std::string()));
  }
  return gui_->initialise(configuration);
}

bool DeferredBackend::on_main_thread() const {
  return is_process_main_thread();
}

Result<detail::Backend*> DeferredBackend::loaded() const {
  if (!gui_) {
    return Error{ErrorKind::unavailable, "the toolkit is not loaded yet"};
  }
  return gui_.get();
}

Result<std::unique_ptr<detail::NativeWindow>> DeferredBackend::create_window(
    const WindowSettings& settings, const std::vector<InitializationScript>& extra_scripts,
    detail::WindowObserver observer, detail::NativeWindow* opener) {
  auto gui = loaded();
  if (!gui) {
    return gui.error();
  }
  return (*gui)->create_window(settings, extra_scripts, std::move(observer), opener);
}

Result<std::vector<Monitor>> DeferredBackend::monitors() {
  auto gui = loaded();
  if (!gui) {
    return gui.error();
  }
  return (*gui)->monitors();
}

Result<PhysicalPosition> DeferredBackend::cursor_position() {
  auto gui = loaded();
  if (!gui) {
    return gui.error();
  }
  return (*gui)->cursor_position();
}

Result<std::string> DeferredBackend::user_folder(UserFolder folder) {
  // System folders can be resolved without the toolkit, so they are answered even before
  // initialise.
  if (detail::is_system_folder(folder)) {
    return detail::system_folder(folder);
  }
  auto gui = loaded();
  if (!gui) {
    return gui.error();
  }
  return (*gui)->user_folder(folder);
}

// Before loading, only the latest token is kept; a later call replaces an earlier one.
void DeferredBackend::set_activation_token(std::string token) {
  if (gui_) {
    gui_->set_activation_token(std::move(token));
  } else {
    early_activation_token_ = std::move(token);
  }
}

Status DeferredBackend::open_url(std::string_view url) {
  auto gui = loaded();
  if (!gui) {
    return gui.error();
  }
  return (*gui)->open_url(url);
}

Status DeferredBackend::reveal_item_in_dir(std::string_view path) {
  auto gui = loaded();
  if (!gui) {
    return gui.error();
  }
  return (*gui)->reveal_item_in_dir(path);
}

// Without a toolkit, on_done runs at once, on the caller's thread, with the error.
void DeferredBackend::open_url_in_background(std::string url, std::function<void(Status)> on_done) {
  auto gui = loaded();
  if (!gui) {
    on_done(gui.error());
    return;
  }
  (*gui)->open_url_in_background(std::move(url), std::move(on_done));
}

void DeferredBackend::reveal_download(std::string path) {
  // Without a toolkit there is no window whose download could have finished.
  if (auto gui = loaded()) {
    (*gui)->reveal_download(std::move(path));
  }
}

void DeferredBackend::run(std::function<void()> on_ready) {
  // The shell runs the loop only after a successful initialise; without a toolkit there is no
  // loop, and the application simply ends.
  if (gui_) {
    gui_->run(std::move(on_ready));
  }
}

void DeferredBackend::quit() {
  if (gui_) {
    gui_->quit();
  }
}

// May run on any thread. Before loading, tasks queue in order and are handed over by initialise;
// afterwards they go straight to the loaded backend.
Status DeferredBackend::post(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  if (gui_) {
    return gui_->post(std::move(task));
  }
  early_tasks_.push_back(std::move(task));
  return success();
}

}  // namespace veskaro::shell::posix
