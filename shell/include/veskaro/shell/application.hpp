// The application: built once from its configuration and extensions, then run on the main
// thread until its last window closes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veskaro/shell/configuration.hpp"
#include "veskaro/shell/geometry.hpp"
#include "veskaro/shell/page_commands.hpp"
#include "veskaro/shell/result.hpp"
#include "veskaro/shell/user_folders.hpp"
#include "veskaro/shell/window.hpp"
#include "veskaro/shell/window_builder.hpp"

namespace veskaro::shell {

class AppHandle;

namespace detail {
class Core;
// The shell's own way from a handle to the core behind it.
[[nodiscard]] Core* core_of(const AppHandle& app) noexcept;
}  // namespace detail

// A cheap, copyable handle to the running application.
class AppHandle {
 public:
  explicit AppHandle(detail::Core* core) : core_(core) {}

  [[nodiscard]] std::optional<Window> get_window(std::string_view label) const;
  [[nodiscard]] std::vector<Window> windows() const;
  [[nodiscard]] const ShellConfiguration& config() const;
  [[nodiscard]] const PackageInformation& package_info() const;
  [[nodiscard]] Result<std::vector<Monitor>> available_monitors() const;
  // The user's standard folder of this role, as an absolute path.
  [[nodiscard]] Result<std::string> user_folder(UserFolder folder) const;

 private:
  friend detail::Core* detail::core_of(const AppHandle& app) noexcept;

  detail::Core* core_;
};

// What an extension's initialisation decides about start-up.
enum class Startup : std::uint8_t { proceed, end_process };

// Extensions are initialised in registration order while the application is built, and are
// told about windows and the exit from the event loop.
class Extension {
 public:
  virtual ~Extension() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  // end_process ends this process with status 0 before any window exists.
  virtual Result<Startup> initialise(AppHandle app) = 0;
  // Scripts put into every window's pages, after the window's own scripts.
  [[nodiscard]] virtual std::vector<InitializationScript> page_scripts() const { return {}; }
  // Native commands the extension offers to pages; the permission sets decide who may call.
  [[nodiscard]] virtual std::vector<PageCommand> page_commands() const;
  // Right after a window and its web view exist, before the shell shows it.
  virtual void on_window_created(const Window& /*window*/) {}
  virtual void on_window_event(const Window& /*window*/, const WindowEvent& /*event*/) {}
  // The application is about to end normally.
  virtual void on_exit(AppHandle /*app*/) {}
};

enum class RunEvent : std::uint8_t { ready, exit_requested, exit };
using RunEventHandler = std::function<void(AppHandle, RunEvent)>;
using SetupHook = std::function<Status(AppHandle)>;

class Application {
 public:
  explicit Application(std::unique_ptr<detail::Core> core);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  Application(Application&&) noexcept;
  Application& operator=(Application&&) noexcept;
  ~Application();

  [[nodiscard]] AppHandle handle() const noexcept;

  // Runs the event loop and ends the process when the application exits. Never returns.
  [[noreturn]] void run(RunEventHandler on_event);

 private:
  std::unique_ptr<detail::Core> core_;
};

class ApplicationBuilder {
 public:
  ApplicationBuilder();
  ApplicationBuilder(const ApplicationBuilder&) = delete;
  ApplicationBuilder& operator=(const ApplicationBuilder&) = delete;
  ApplicationBuilder(ApplicationBuilder&&) noexcept;
  ApplicationBuilder& operator=(ApplicationBuilder&&) = delete;
  ~ApplicationBuilder();

  ApplicationBuilder& add_extension(std::unique_ptr<Extension> extension);
  ApplicationBuilder& setup(SetupHook hook);

  // Creates the event loop on the calling thread (which must be the main thread) and
  // initialises the extensions in order. An extension may end the process here.
  Result<Application> build(ShellConfiguration configuration);

 private:
  std::vector<std::unique_ptr<Extension>> extensions_;
  SetupHook setup_;
};

}  // namespace veskaro::shell
