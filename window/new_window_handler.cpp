#include "window/new_window_handler.hpp"

#include <string>

#include "config/main_window.hpp"
#include "policy/new_window.hpp"
#include "veskaro/shell/diagnostics.hpp"
#include "veskaro/shell/opener.hpp"

namespace veskaro {

namespace {

void report_open_failure(const url::Url& url, std::string_view reason) {
  std::string prefix(OPEN_FAILURE_PREFIX);
  prefix.append(url.href()).append(OPEN_FAILURE_INFIX);
  shell::report_failure(prefix, reason);
}

void load_in_main_window(const shell::AppHandle& app, const url::Url& url) {
  if (auto window = app.get_window(MAIN_WINDOW_LABEL)) {
    // A navigation that cannot be delivered has nothing useful to report.
    (void)window->navigate(url);
  }
}

void open_outside(const shell::AppHandle& app, const url::Url& url) {
  if (const auto opened = shell::open_url(app, url.href()); !opened) {
    report_open_failure(url, opened.error().message);
  }
}

}  // namespace

shell::NewWindowAnswer handle_new_window_request(const shell::AppHandle& app, const url::Url& url) {
  const auto decision = decide_new_window(url);
  if (std::holds_alternative<LoadInMainWindow>(decision)) {
    load_in_main_window(app, url);
  } else if (std::holds_alternative<OpenOutside>(decision)) {
    open_outside(app, url);
  } else {
    report_open_failure(url, std::get<RefuseAddress>(decision).reason);
  }
  return shell::NewWindowDeny{};
}

}  // namespace veskaro
