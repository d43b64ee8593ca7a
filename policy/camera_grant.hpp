// Camera and microphone for the site's own hosts, without a prompt.
#pragma once

#include "veskaro/shell/webview.hpp"

namespace veskaro {

// Pure: allows a request for the camera, the microphone or both when the requesting page is
// internal; everything else (other devices, other hosts, unparsable addresses) stays with the
// web view.
[[nodiscard]] shell::PermissionAnswer decide_camera_grant(const shell::PermissionRequest& request);

}  // namespace veskaro
