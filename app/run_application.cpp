#include "app/run_application.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/second_instance.hpp"
#include "config/shell_configuration.hpp"
#include "veskaro/shell/application.hpp"
#include "veskaro/shell/diagnostics.hpp"
#include "veskaro/shell/fatal.hpp"
#include "veskaro/shell/opener.hpp"
#include "veskaro/shell/single_instance.hpp"
#include "veskaro/shell/window_state.hpp"
#include "window/main_window.hpp"

namespace veskaro {

void run_application() {
  auto configuration = make_shell_configuration();
  if (!configuration) {
    shell::report_failure("the built-in configuration is invalid: ", configuration.error().message);
    std::exit(DEFECTIVE_BUILD_EXIT_STATUS);
  }

  auto app = shell::ApplicationBuilder()
                 .add_extension(std::make_unique<shell::SingleInstance>(on_second_instance))
                 .add_extension(std::make_unique<shell::WindowStateStore>())
                 // The opener is here for its link script: Ctrl/Shift clicks and new-window
                 // download links are cancelled, and its open request is refused (pages are
                 // granted none of its commands), so those clicks do nothing at all.
                 .add_extension(std::make_unique<shell::UrlOpener>())
                 .setup(setup_main_window)
                 .build(std::move(configuration).value());
  if (!app) {
    shell::fail_fast(std::string(START_FAILURE_MESSAGE) + ": " + app.error().message);
  }
  app->run([](shell::AppHandle, shell::RunEvent) {});
}

}  // namespace veskaro
