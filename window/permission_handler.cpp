/*
 * Picks the rule by request.can_ask alone, and a hook failure only adds a report line starting
 * with CAMERA_GRANT_FAILURE_PREFIX.
 */
#include "window/permission_handler.hpp"

#include "policy/camera_grant.hpp"
#include "policy/permission_prompts.hpp"
#include "veskaro/shell/diagnostics.hpp"

namespace veskaro {

shell::PermissionAnswer handle_permission_request(const shell::PermissionRequest& request) {
  return request.can_ask ? decide_permission_prompt(request) : decide_camera_grant(request);
}

void register_permission_handler(shell::WindowBuilder& builder) {
  builder.on_permission_request(handle_permission_request)
      .on_permission_hook_failed([](const shell::Error& error) {
        shell::report_failure(CAMERA_GRANT_FAILURE_PREFIX, error.message);
      });
}

}  // namespace veskaro
