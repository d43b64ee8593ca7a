/*
 * Routes the addresses that a page asks to open in a new window. Internal URLs load in the main
 * window, addresses with an openable scheme go to the system opener, and the rest are refused. A
 * refusal or a failed opening is reported with the address and the reason. The web view always
 * receives a deny, so no second window is created.
 */
#include "policy/new_window.hpp"

#include <algorithm>

#include "app/diagnostics.hpp"
#include "policy/internal_hosts.hpp"
#include "veskaro/shell/opener.hpp"
#include "window/main_window_constants.hpp"

namespace veskaro {

namespace {

bool is_openable_scheme(std::string_view scheme) {
  return std::ranges::find(OPENABLE_SCHEMES, scheme) != OPENABLE_SCHEMES.end();
}

void report_open_failure(const url::Url& url, std::string_view reason) {
  std::string prefix(OPEN_FAILURE_PREFIX);
  prefix.append(url.href()).append(OPEN_FAILURE_INFIX);
  report_failure(prefix, reason);
}

// If the main window is not there, the address is dropped and nothing is reported.
void load_in_main_window(const shell::AppHandle& app, const url::Url& url) {
  if (auto window = app.get_window(MAIN_WINDOW_LABEL)) {
    // A navigation that cannot be delivered has nothing useful to report.
    (void)window->navigate(url);
  }
}

}  // namespace

NewWindowDecision decide_new_window(const url::Url& url) {
  if (is_internal_url(url)) {
    return LoadInMainWindow{};
  }
  if (is_openable_scheme(url.scheme())) {
    return OpenOutside{};
  }
  return RefuseAddress{"адреса со схемой «" + std::string(url.scheme()) + "» не открываются"};
}

shell::NewWindowAnswer handle_new_window_request(const shell::AppHandle& app, const url::Url& url,
                                                 const shell::NewWindowFeatures& /*features*/) {
  const auto decision = decide_new_window(url);
  if (std::holds_alternative<LoadInMainWindow>(decision)) {
    load_in_main_window(app, url);
  } else if (std::holds_alternative<OpenOutside>(decision)) {
    if (const auto opened = shell::open_url(app, url.href()); !opened) {
      report_open_failure(url, opened.error().message);
    }
  } else {
    report_open_failure(url, std::get<RefuseAddress>(decision).reason);
  }
  // Every branch ends here, so even an address that was loaded or opened outside is denied a new
  // window.
  return shell::NewWindowDeny{};
}

}  // namespace veskaro
