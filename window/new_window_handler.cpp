/*
 * Carries out decide_new_window for each request to open a new window from the main web view.
 * Internal addresses are navigated in the existing main window. Outside ones go to the system
 * opener in the background once the launch limit allows them, and refused ones are reported
 * through shell::report_failure with the policy's reason. Refusals from the limit are reported as
 * one line with a Russian count of held-back addresses.
 */
#include "window/new_window_handler.hpp"

#include <string>

#include "config/window_constants.hpp"
#include "policy/mailto.hpp"
#include "policy/new_window_decision.hpp"
#include "veskaro/shell/diagnostics.hpp"
#include "veskaro/shell/opener.hpp"

namespace veskaro {

namespace {

// Russian plural of "адрес" for a count: 1 адрес, 2 адреса, 5 адресов, 21 адрес, 11 адресов.
std::string addresses(std::size_t count) {
  // 112 ends in 12, inside the teens, so it takes "адресов" as 0 does; 23 ends in 3 and takes
  // "адреса".
  constexpr std::size_t TENS = 10;
  constexpr std::size_t HUNDREDS = 100;
  constexpr std::size_t TEENS_FROM = 11;
  constexpr std::size_t TEENS_TO = 14;
  constexpr std::size_t FEW_FROM = 2;
  constexpr std::size_t FEW_TO = 4;
  const auto last = count % TENS;
  const auto last_two = count % HUNDREDS;
  const char* word = "адресов";
  if (last_two < TEENS_FROM || last_two > TEENS_TO) {
    if (last == 1) {
      word = "адрес";
    } else if (last >= FEW_FROM && last <= FEW_TO) {
      word = "адреса";
    }
  }
  return std::to_string(count) + " " + word;
}

void report_open_failure(std::string_view address, std::string_view reason) {
  // Builds prefix, address and infix as one string; the reason is passed separately.
  std::string prefix(OPEN_FAILURE_PREFIX);
  prefix.append(address).append(OPEN_FAILURE_INFIX);
  shell::report_failure(prefix, reason);
}

void report_open_failure(const url::Url& url, std::string_view reason) {
  report_open_failure(shell::shorten_for_report(url.href()), reason);
}

// One line for a flood of refusals: this address and the count before it, or the count alone.
void report_refusals(const url::Url& url, const RefusalLine& line) {
  std::string what;
  if (line.names_this) {
    // With names_this set and three unreported before, the line is the shortened address followed
    // by " и ещё 3 адреса".
    what = shell::shorten_for_report(url.href());
    if (line.unreported_before > 0) {
      what.append(" и ещё ").append(addresses(line.unreported_before));
    }
  } else {
    what = "ещё " + addresses(line.unreported_before);
  }
  report_open_failure(what, TOO_MANY_LAUNCHES_REASON);
}

void load_in_main_window(const shell::AppHandle& app, const url::Url& url) {
  // With no main window found, the request is dropped silently.
  if (auto window = app.get_window(MAIN_WINDOW_LABEL)) {
    // A navigation that cannot be delivered has nothing useful to report.
    (void)window->navigate(url);
  }
}

void open_outside(const shell::AppHandle& app, const url::Url& url) {
  // The stripped address is captured by value, so the callback still has it when the opener
  // answers later.
  const auto address = without_mailto_attachments(url);
  shell::open_url_in_background(app, std::string(address.href()),
                                [address](const shell::Status& opened) {
                                  if (!opened) {
                                    report_open_failure(address, opened.error().message);
                                  }
                                });
}

void open_outside_within_limit(const shell::AppHandle& app, const url::Url& url,
                               OutsideLaunchLimit& limit,
                               OutsideLaunchLimit::Clock::time_point now) {
  const auto verdict = limit.decide(now, shell::last_user_input(app));
  // A report can come with or without a launch, and it is written before the launch starts.
  if (verdict.report) {
    report_refusals(url, *verdict.report);
  }
  if (verdict.launch) {
    open_outside(app, url);
  }
}

}  // namespace

shell::NewWindowAnswer handle_new_window_request(const shell::AppHandle& app, const url::Url& url,
                                                 OutsideLaunchLimit& limit,
                                                 OutsideLaunchLimit::Clock::time_point now) {
  const auto decision = decide_new_window(url);
  if (std::holds_alternative<LoadInMainWindow>(decision)) {
    load_in_main_window(app, url);
  } else if (std::holds_alternative<OpenOutside>(decision)) {
    open_outside_within_limit(app, url, limit, now);
  } else {
    report_open_failure(url, std::get<RefuseAddress>(decision).reason);
  }
  // Deny is returned on every branch, including after loading in the main window.
  return shell::NewWindowDeny{};
}

}  // namespace veskaro
