// The main window's permission step: the camera and microphone rule, or where the backend can
// put questions to the user, the rule that asks.
#pragma once

#include <string_view>

#include "veskaro/shell/webview.hpp"
#include "veskaro/shell/window_builder.hpp"

namespace veskaro {

inline constexpr std::string_view CAMERA_GRANT_FAILURE_PREFIX =
    "не удалось выдать доступ к камере: ";

// Where the web view prompts on its own, everything but the camera rule
// (policy/camera_grant.hpp) stays with it; where the backend can ask, the rule that asks the
// user (policy/permission_prompts.hpp) answers instead, since the engine would refuse silently.
[[nodiscard]] shell::PermissionAnswer handle_permission_request(
    const shell::PermissionRequest& request);

// Sets handle_permission_request as the window's permission handler. A failure to hook the web
// view is reported on standard error; the window works on without the grants.
void register_permission_handler(shell::WindowBuilder& builder);

}  // namespace veskaro
