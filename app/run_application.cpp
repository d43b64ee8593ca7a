#include "app/run_application.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/diagnostics.hpp"
#include "config/shell_configuration.hpp"
#include "veskaro/shell/application.hpp"
#include "veskaro/shell/fatal.hpp"
#include "veskaro/shell/opener.hpp"
#include "window/main_window.hpp"

namespace veskaro {

void run_application() {
  auto configuration = make_shell_configuration();
  if (!configuration) {
    report_failure("the built-in configuration is invalid: ", configuration.error().message);
    std::exit(DEFECTIVE_BUILD_EXIT_STATUS);
  }

  auto app = shell::ApplicationBuilder()
                 .add_extension(std::make_unique<shell::UrlOpener>())
                 .setup(setup_main_window)
                 .build(std::move(configuration).value());
  if (!app) {
    shell::fail_fast(std::string(START_FAILURE_MESSAGE) + ": " + app.error().message);
  }
  app->run([](shell::AppHandle, shell::RunEvent) {});
}

}  // namespace veskaro
