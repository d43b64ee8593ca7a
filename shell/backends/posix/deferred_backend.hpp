// A backend whose toolkit and web engine are made only when the application is built for real.
// Until then it answers what the extensions need while they initialise (the base folders, the
// single-instance guard's posts) without them, so a second start that hands off never pays for
// loading them. The loader either loads the backend's module (the program) or calls the
// linked-in factory (tests and sanitizer builds): both run this same start-up.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../../src/backend.hpp"

namespace veskaro::shell::posix {

class DeferredBackend final : public detail::Backend {
 public:
  using Loader = std::function<Result<std::unique_ptr<detail::Backend>>()>;

  explicit DeferredBackend(Loader loader);
  ~DeferredBackend() override;
  DeferredBackend(const DeferredBackend&) = delete;
  DeferredBackend& operator=(const DeferredBackend&) = delete;
  DeferredBackend(DeferredBackend&&) = delete;
  DeferredBackend& operator=(DeferredBackend&&) = delete;

  // Loads the toolkit's backend, hands it the tasks posted so far, then initialises it.
  Status initialise(const ShellConfiguration& configuration) override;
  [[nodiscard]] bool on_main_thread() const override;
  Result<std::unique_ptr<detail::NativeWindow>> create_window(
      const WindowSettings& settings, const std::vector<InitializationScript>& extra_scripts,
      detail::WindowObserver observer, detail::NativeWindow* opener) override;
  Result<std::vector<Monitor>> monitors() override;
  Result<PhysicalPosition> cursor_position() override;
  // The base folders always come from the XDG rules here, loaded or not, so a path found while
  // building is the same later; the others are the toolkit's.
  Result<std::string> user_folder(UserFolder folder) override;
  void set_activation_token(std::string token) override;
  Status open_url(std::string_view url) override;
  Status reveal_item_in_dir(std::string_view path) override;
  void open_url_in_background(std::string url, std::function<void(Status)> on_done) override;
  void reveal_download(std::string path) override;
  void run(std::function<void()> on_ready) override;
  void quit() override;
  // Thread-safe (the single-instance mechanism posts from its own thread). Before the toolkit is
  // loaded, tasks wait here and reach its loop in order.
  Status post(std::function<void()> task) override;

 private:
  // The loaded backend, or an error saying it is not loaded yet. Event-loop thread only.
  [[nodiscard]] Result<detail::Backend*> loaded() const;

  Loader loader_;
  // Guards gui_ and early_tasks_ against post() from the single-instance listener's thread.
  mutable std::mutex mutex_;
  std::unique_ptr<detail::Backend> gui_;
  std::vector<std::function<void()>> early_tasks_;
  std::string early_activation_token_;
};

}  // namespace veskaro::shell::posix
