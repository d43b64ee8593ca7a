// Where an address that a page wants in a new window goes. There is one window and no tabs,
// so nothing here ever opens a second one.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "url/url.hpp"

namespace veskaro {

// Schemes handed to the operating system. Anything else could launch local files or
// programs registered for custom schemes, so it is refused instead.
inline constexpr std::array<std::string_view, 5> OPENABLE_SCHEMES = {"http", "https", "mailto",
                                                                     "tel", "geo"};

struct LoadInMainWindow {};
struct OpenOutside {};
struct RefuseAddress {
  std::string reason;
};
using NewWindowDecision = std::variant<LoadInMainWindow, OpenOutside, RefuseAddress>;

// Pure: internal addresses load in the main window, openable outside ones go to the system,
// the rest are refused with a reason for the failure line.
[[nodiscard]] NewWindowDecision decide_new_window(const url::Url& url);

}  // namespace veskaro
