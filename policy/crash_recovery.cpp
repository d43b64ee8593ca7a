/*
 * Chooses whether to reload or explain after the page process ends, by the time since the last
 * reload.
 */
#include "policy/crash_recovery.hpp"

namespace veskaro {

CrashResponse respond_to_crash(std::optional<std::chrono::steady_clock::time_point> last_reload,
                               std::chrono::steady_clock::time_point now) noexcept {
  // A clock reading earlier than last_reload fails the first check, so the answer is explain.
  if (!last_reload ||
      (now >= *last_reload && now - *last_reload >= shell::WEB_PROCESS_RECOVERY_SPAN)) {
    return CrashResponse::reload;
  }
  return CrashResponse::explain;
}

}  // namespace veskaro
