// Hooks the main window's permission requests to the camera and microphone rule.
#pragma once

#include <string_view>

#include "veskaro/shell/webview.hpp"

namespace veskaro {

inline constexpr std::string_view CAMERA_GRANT_FAILURE_PREFIX =
    "не удалось выдать доступ к камере: ";

// The camera and microphone rule (policy/camera_grant.hpp) as the web view's handler.
[[nodiscard]] shell::PermissionAnswer handle_permission_request(
    const shell::PermissionRequest& request);

// Hooks the web view's permission requests to handle_permission_request, or where the web view
// would refuse silently, to the rule that asks the user. A failure to hook is reported on
// standard error; the window works on without the grants.
void register_permission_handler(shell::PlatformWebview& webview);

}  // namespace veskaro
