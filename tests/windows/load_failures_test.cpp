// The engine's error statuses as the reasons the window's screen explains, and which outcomes are
// no failure to show at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <utility>
#include <vector>

#include "win32_load_failures.hpp"

namespace {

using veskaro::shell::LoadFailureReason;
using veskaro::shell::win32::load_failure_reason;

TEST(LoadFailureReasonTest, EachErrorStatusIsTheReasonAPersonIsTold) {
  using enum LoadFailureReason;
  const std::vector<std::pair<COREWEBVIEW2_WEB_ERROR_STATUS, std::optional<LoadFailureReason>>>
      cases = {
          {COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, name_not_resolved},
          {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, connection},
          {COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, connection},
          {COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, connection},
          {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, connection},
          {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, connection},
          {COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, timeout},
          {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, tls},
          {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, tls},
          {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, tls},
          {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, tls},
          {COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, tls},
          {COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, server_error},
          {COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, other},
          {COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, other},
          // A navigation the window or the page stopped, or one the server wants a sign-in for.
          {COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, std::nullopt},
          {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, std::nullopt},
          {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, std::nullopt},
      };
  for (const auto& [status, reason] : cases) {
    EXPECT_EQ(load_failure_reason(status), reason) << "status " << static_cast<int>(status);
  }
}

}  // namespace
