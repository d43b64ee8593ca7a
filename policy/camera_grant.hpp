// Camera and microphone without a prompt for the internal hosts: the site's own and the sign-in
// providers' (INTERNAL_HOSTS), whose pages also run inside the window.
#pragma once

#include "veskaro/shell/webview.hpp"

namespace veskaro {

// Pure: allows a request for the camera, the microphone or both when the requesting page is on
// one of INTERNAL_HOSTS (the sign-in hosts included); everything else (other devices, other hosts,
// unparsable addresses) stays with the web view.
[[nodiscard]] shell::PermissionAnswer decide_camera_grant(const shell::PermissionRequest& request);

}  // namespace veskaro
