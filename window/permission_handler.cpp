#include "window/permission_handler.hpp"

#include "policy/permissions.hpp"
#include "veskaro/shell/diagnostics.hpp"

namespace veskaro {

void register_permission_handler(shell::PlatformWebview& webview) {
  if (const auto added = webview.add_permission_request_handler(handle_permission_request);
      !added) {
    shell::report_failure(CAMERA_GRANT_FAILURE_PREFIX, added.error().message);
  }
}

}  // namespace veskaro
