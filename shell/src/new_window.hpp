// The shell's part of a new-window request, the same on every engine.
#pragma once

#include <string_view>

#include "veskaro/shell/webview.hpp"

namespace veskaro::shell::detail {

// An address that does not parse never reaches the application: it is denied. Without a
// handler the web view opens a window of its own, as it would by default.
[[nodiscard]] NewWindowAnswer answer_new_window_request(const NewWindowHandler& handler,
                                                        std::string_view address);

}  // namespace veskaro::shell::detail
