// Carries out the new-window decision for the main window's web view.
#pragma once

#include <string_view>

#include "url/url.hpp"
#include "veskaro/shell/application.hpp"
#include "veskaro/shell/webview.hpp"

namespace veskaro {

inline constexpr std::string_view OPEN_FAILURE_PREFIX = "не удалось открыть ";
inline constexpr std::string_view OPEN_FAILURE_INFIX = " в браузере: ";

// Loads internal addresses in the main window, hands openable outside ones to the system and
// reports the rest; always answers deny, so the web view itself opens nothing.
shell::NewWindowAnswer handle_new_window_request(const shell::AppHandle& app, const url::Url& url);

}  // namespace veskaro
