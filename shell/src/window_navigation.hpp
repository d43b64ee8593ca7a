// Which addresses a window's own documents may load, for every backend.
#pragma once

#include <string_view>

namespace veskaro::shell::detail {

// Never a local file: a dropped file, a link or a redirect to one would otherwise run local
// content in the window, with whatever the window gives its pages. An address that does not
// parse is refused too.
[[nodiscard]] bool may_load_in_window(std::string_view address);

}  // namespace veskaro::shell::detail
