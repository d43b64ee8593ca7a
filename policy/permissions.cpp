/*
 * Answers permission requests: only a request for the camera, the microphone or both, from a
 * parsable internal page, is allowed; all else stays with the web view.
 */
#include "policy/permissions.hpp"

#include "app/diagnostics.hpp"
#include "policy/internal_hosts.hpp"

namespace veskaro {

shell::PermissionAnswer handle_permission_request(const shell::PermissionRequest& request) {
  // Any other device in the same request sends the whole request to the web view.
  const bool media_only = (request.camera || request.microphone) && !request.other;
  if (!media_only) {
    return shell::PermissionAnswer::leave_to_webview;
  }
  const auto page = url::parse(request.uri);
  if (!page || !is_internal_url(*page)) {
    return shell::PermissionAnswer::leave_to_webview;
  }
  return shell::PermissionAnswer::allow;
}

void register_permission_handler(shell::PlatformWebview& webview) {
  if (const auto added = webview.add_permission_request_handler(handle_permission_request);
      !added) {
    report_failure(CAMERA_GRANT_FAILURE_PREFIX, added.error().message);
  }
}

}  // namespace veskaro
