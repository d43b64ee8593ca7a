// A minimal application on the real shell whose page asks for new windows, to prove what each
// answer of a new-window handler does. The answer depends on the requested address's path:
// /allow... lets the web view open its own window, /create... has the application build one,
// anything else is refused.
#include <cstdio>
#include <string>

#include "veskaro/shell/application.hpp"

namespace {

using namespace veskaro::shell;

constexpr const char* PAGE = "https://veskaro.ru/new_window.html";

NewWindowAnswer answer_by_path(AppHandle app, const url::Url& url) {
  const auto path = url.pathname();
  if (path.starts_with("/allow")) {
    return NewWindowAllow{};
  }
  if (path.starts_with("/create")) {
    return NewWindowCreate{[app, url] {
      return WindowBuilder(app, "made", url)
          .title("Made by the app")
          .inner_size(LogicalSize{.width = 640, .height = 480});
    }};
  }
  return NewWindowDeny{};
}

Status setup(AppHandle app) {
  auto page = url::parse(PAGE);
  if (!page) {
    return Error{ErrorKind::invalid_argument, "the page address does not parse"};
  }
  auto window = WindowBuilder(app, "main", std::move(*page))
                    .title("New windows")
                    .inner_size(LogicalSize{.width = 900, .height = 600})
                    .on_new_window([app](const url::Url& url) { return answer_by_path(app, url); })
                    .build();
  if (!window) {
    return window.error();
  }
  return success();
}

}  // namespace

int main() {
  auto frontend = url::parse("https://veskaro.ru");
  if (!frontend) {
    return 2;
  }
  ShellConfiguration configuration{
      .product_name = "new-window",
      .identifier = "test.veskaro.new-window",
      .frontend_location = std::move(*frontend),
      .package = {},
      .default_window_icon = {},
      .permissions = {},
  };
  auto app = ApplicationBuilder().setup(setup).build(std::move(configuration));
  if (!app) {
    std::fprintf(stderr, "cannot start: %s\n", app.error().message.c_str());
    return 2;
  }
  app->run([](AppHandle, RunEvent) {});
}
