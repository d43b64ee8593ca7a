#include "window/permission_handler.hpp"

#include "policy/camera_grant.hpp"
#include "policy/permission_prompts.hpp"
#include "veskaro/shell/diagnostics.hpp"

namespace veskaro {

shell::PermissionAnswer handle_permission_request(const shell::PermissionRequest& request) {
  return decide_camera_grant(request);
}

void register_permission_handler(shell::PlatformWebview& webview) {
  // Where the engine prompts on its own, everything but the camera rule stays with it; where it
  // would silently refuse, the shell asks the user instead.
  shell::PermissionHandler handler = webview.prompts_for_permissions()
                                         ? shell::PermissionHandler(decide_permission_prompt)
                                         : shell::PermissionHandler(handle_permission_request);
  if (const auto added = webview.add_permission_request_handler(std::move(handler)); !added) {
    shell::report_failure(CAMERA_GRANT_FAILURE_PREFIX, added.error().message);
  }
}

}  // namespace veskaro
