// Where an address that a page wants in a new window goes. There is one window and no tabs,
// so the answer to the web view is always "deny".
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "url/url.hpp"
#include "veskaro/shell/application.hpp"
#include "veskaro/shell/webview.hpp"

namespace veskaro {

// Schemes handed to the operating system. Anything else could launch local files or
// programs registered for custom schemes, so it is refused instead.
inline constexpr std::array<std::string_view, 5> OPENABLE_SCHEMES = {"http", "https", "mailto",
                                                                     "tel", "geo"};

inline constexpr std::string_view OPEN_FAILURE_PREFIX = "не удалось открыть ";
inline constexpr std::string_view OPEN_FAILURE_INFIX = " в браузере: ";

struct LoadInMainWindow {};
struct OpenOutside {};
struct RefuseAddress {
  std::string reason;
};
using NewWindowDecision = std::variant<LoadInMainWindow, OpenOutside, RefuseAddress>;

[[nodiscard]] NewWindowDecision decide_new_window(const url::Url& url);

// Carries out the decision; called by the shell for every new-window request of the window.
shell::NewWindowAnswer handle_new_window_request(const shell::AppHandle& app, const url::Url& url,
                                                 const shell::NewWindowFeatures& features);

}  // namespace veskaro
