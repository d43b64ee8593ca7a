// Hooks the main window's permission requests to the camera and microphone rule.
#pragma once

#include <string_view>

#include "veskaro/shell/webview.hpp"

namespace veskaro {

inline constexpr std::string_view CAMERA_GRANT_FAILURE_PREFIX =
    "не удалось выдать доступ к камере: ";

// A failure to hook is reported on standard error; the window works on without the grants.
void register_permission_handler(shell::PlatformWebview& webview);

}  // namespace veskaro
