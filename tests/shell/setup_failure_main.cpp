// A minimal application on the real shell whose set-up hook fails, to prove how the shell ends.
#include "veskaro/shell/application.hpp"

int main() {
  veskaro::shell::ShellConfiguration configuration{
      .product_name = "setup-failure",
      .identifier = "test.veskaro.setup-failure",
      .frontend_location = *url::parse("https://veskaro.ru"),
      .package = {},
      .default_window_icon = {},
      .permissions = {},
  };
  auto app =
      veskaro::shell::ApplicationBuilder()
          .setup([](veskaro::shell::AppHandle) -> veskaro::shell::Status {
            return veskaro::shell::Error{veskaro::shell::ErrorKind::platform, "no window today"};
          })
          .build(std::move(configuration));
  if (!app) {
    return 2;
  }
  app->run([](veskaro::shell::AppHandle, veskaro::shell::RunEvent) {});
}
