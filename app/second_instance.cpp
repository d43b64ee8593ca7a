#include "app/second_instance.hpp"

#include "config/window_constants.hpp"

namespace veskaro {

void on_second_instance(shell::AppHandle app, const std::vector<std::string>& /*args*/,
                        const std::string& /*cwd*/) {
  const auto window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) {
    // Before the set-up hook has built it, or after it closed: nothing to bring forward.
    return;
  }
  // Focus acts only on a visible, unminimized window, hence this order.
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace veskaro
