// The product's main window fails to build inside the set-up hook: a window with its label already
// exists. Runs the product's own configuration, extensions and window set-up on the real shell, so
// the shell's fatal report for that failure is checked end to end (tests/shell/CMakeLists.txt).
#include <memory>
#include <string>
#include <utility>

#include "config/shell_configuration.hpp"
#include "config/window_constants.hpp"
#include "veskaro/shell/application.hpp"
#include "veskaro/shell/opener.hpp"
#include "window/main_window.hpp"

namespace {

constexpr int CONFIGURATION_FAILED = 2;
constexpr int APPLICATION_NOT_BUILT = 3;
constexpr int RUN_RETURNED = 4;

// Takes the main window's label before the product's own set-up asks for it.
veskaro::shell::Status occupy_main_label_then_set_up(veskaro::shell::AppHandle app) {
  auto blank = url::parse("about:blank");
  if (!blank) {
    return veskaro::shell::Error{veskaro::shell::ErrorKind::invalid_argument, "about:blank"};
  }
  auto squatter =
      veskaro::shell::WindowBuilder(app, std::string(veskaro::MAIN_WINDOW_LABEL), *blank).build();
  if (!squatter) {
    return squatter.error();
  }
  return veskaro::setup_main_window(app);
}

}  // namespace

int main() {
  auto configuration = veskaro::make_shell_configuration();
  if (!configuration) {
    return CONFIGURATION_FAILED;
  }
  auto app = veskaro::shell::ApplicationBuilder()
                 .add_extension(std::make_unique<veskaro::shell::UrlOpener>())
                 .setup(occupy_main_label_then_set_up)
                 .build(std::move(configuration).value());
  if (!app) {
    return APPLICATION_NOT_BUILT;
  }
  app->run([](veskaro::shell::AppHandle, veskaro::shell::RunEvent) {});
  return RUN_RETURNED;  // the failed set-up must have ended the process before this
}
