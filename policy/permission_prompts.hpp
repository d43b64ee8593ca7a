// Which permission requests the user is asked about, and which an earlier answer or the camera
// rule settles without asking. For backends that prompt themselves; the others keep the plain
// camera rule.
#pragma once

#include "veskaro/shell/webview.hpp"

namespace veskaro {

// Pure: allow what the camera rule allows; for anything else from a page with a real origin,
// deny when the user refused any kind asked for, allow when the user allowed every one, and
// otherwise ask.
[[nodiscard]] shell::PermissionAnswer decide_permission_prompt(
    const shell::PermissionRequest& request);

}  // namespace veskaro
