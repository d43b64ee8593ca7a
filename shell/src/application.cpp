/*
 * Implements the public application types as thin layers over detail::Core. AppHandle and Window
 * hold a borrowed Core pointer and look things up through it. Application owns the Core, and
 * ApplicationBuilder gathers extensions and a setup hook for a new Core in build. build orders
 * start-up so that a second copy can hand off and exit before the backend brings anything up.
 */
#include "veskaro/shell/application.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "commands/command_table.hpp"
#include "core.hpp"
#include "process_start.hpp"

namespace veskaro::shell {

// The label is checked only now; the Window keeps the label, not the native window.
std::optional<Window> AppHandle::get_window(std::string_view label) const {
  if (core_->find_window(label) == nullptr) {
    return std::nullopt;
  }
  return Window(core_, std::string(label));
}

// A snapshot of the labels at the time of the call.
std::vector<Window> AppHandle::windows() const {
  std::vector<Window> windows;
  for (auto& label : core_->window_labels()) {
    windows.emplace_back(core_, std::move(label));
  }
  return windows;
}

const ShellConfiguration& AppHandle::config() const {
  return core_->config();
}

const PackageInformation& AppHandle::package_info() const {
  return core_->config().package;
}

Result<std::vector<Monitor>> AppHandle::available_monitors() const {
  return core_->backend().monitors();
}

Result<std::string> AppHandle::user_folder(UserFolder folder) const {
  return core_->backend().user_folder(folder);
}

detail::Core* detail::core_of(const AppHandle& app) noexcept {
  return app.core_;
}

std::vector<PageCommand> Extension::page_commands() const {
  return {};
}

Application::Application(std::unique_ptr<detail::Core> core) : core_(std::move(core)) {}
Application::Application(Application&&) noexcept = default;
Application& Application::operator=(Application&&) noexcept = default;
Application::~Application() = default;

// The pointer outlives moves of the Application, since the Core itself stays put, but it dangles
// once the Application is destroyed.
AppHandle Application::handle() const noexcept {
  return AppHandle(core_.get());
}

void Application::run(RunEventHandler on_event) {
  core_->run(std::move(on_event));
}

ApplicationBuilder::ApplicationBuilder() = default;
ApplicationBuilder::ApplicationBuilder(ApplicationBuilder&&) noexcept = default;
ApplicationBuilder::~ApplicationBuilder() = default;

ApplicationBuilder& ApplicationBuilder::add_extension(std::unique_ptr<Extension> extension) {
  extensions_.push_back(std::move(extension));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook) {
  // A later call replaces the earlier hook; only one is kept.
  setup_ = std::move(hook);
  return *this;
}

// The builder's extensions and hook are moved into the Core, so a second build would start without
// them.
Result<Application> ApplicationBuilder::build(ShellConfiguration configuration) {
  // Before anything can make a window, the single-instance guard's included.
  detail::prepare_process();
  auto core = std::make_unique<detail::Core>(std::move(configuration), detail::make_backend(),
                                             std::move(extensions_), std::move(setup_));
  // Extensions first: a second start hands off and ends here, before the toolkit, the display
  // and the web engine are brought up for nothing.
  const auto started = core->initialise_extensions();
  if (!started) {
    return started.error();
  }
  if (*started == Startup::end_process) {
    // Another copy of the application already does this job; nothing of ours exists yet.
    std::fflush(nullptr);
    // std::exit does not unwind the stack, so the Core built above is never destroyed; output is
    // flushed first.
    std::exit(EXIT_SUCCESS);
  }
  // Only a first copy reaches this point and initialises the backend.
  if (auto status = core->backend().initialise(core->config()); !status) {
    return status.error();
  }
  return Application(std::move(core));
}

}  // namespace veskaro::shell
