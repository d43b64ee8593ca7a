/*
 * Grants camera and microphone requests from pages on internal hosts and leaves every other
 * request to the web view.
 */
#include "policy/camera_grant.hpp"

#include "policy/internal_hosts.hpp"

namespace veskaro {

shell::PermissionAnswer decide_camera_grant(const shell::PermissionRequest& request) {
  // A request that also asks for any other device is left to the web view, even from an internal
  // host.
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

}  // namespace veskaro
