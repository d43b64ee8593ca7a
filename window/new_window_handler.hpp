// Carries out the new-window decision for the main window's web view.
#pragma once

#include <string_view>

#include "policy/outside_launches.hpp"
#include "url/url.hpp"
#include "veskaro/shell/application.hpp"
#include "veskaro/shell/webview.hpp"

namespace veskaro {

inline constexpr std::string_view OPEN_FAILURE_PREFIX = "не удалось открыть ";
inline constexpr std::string_view OPEN_FAILURE_INFIX = " в браузере: ";
// Why an outside address was held back by the launch limit.
inline constexpr std::string_view TOO_MANY_LAUNCHES_REASON = "слишком много адресов подряд";

// Loads internal addresses in the main window, hands openable outside ones to the system (mail
// addresses without attachment fields) while the window's launch limit allows, and reports the
// rest; always answers deny, so the web view itself opens nothing. `now` is the request's time.
shell::NewWindowAnswer handle_new_window_request(const shell::AppHandle& app, const url::Url& url,
                                                 OutsideLaunchLimit& limit,
                                                 OutsideLaunchLimit::Clock::time_point now);

}  // namespace veskaro
