// Camera and microphone for the site's own hosts, without a prompt.
#pragma once

#include <string_view>

#include "veskaro/shell/webview.hpp"

namespace veskaro {

inline constexpr std::string_view CAMERA_GRANT_FAILURE_PREFIX =
    "не удалось выдать доступ к камере: ";

// Allows a request for the camera, the microphone or both when the requesting page is internal;
// everything else (other devices, other hosts, unparsable addresses) stays with the web view.
[[nodiscard]] shell::PermissionAnswer handle_permission_request(
    const shell::PermissionRequest& request);

// Hooks the web view's permission requests; a failure is reported on standard error.
void register_permission_handler(shell::PlatformWebview& webview);

}  // namespace veskaro
