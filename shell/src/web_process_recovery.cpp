/*
 * Decides and describes the recovery for a dead engine process. recovery_for chooses it from which
 * process ended and when the window last recovered. recovery_report and web_view_lost_report give
 * the text written for the outcome.
 */
#include "web_process_recovery.hpp"

namespace veskaro::shell::detail {

WebProcessRecovery recovery_for(WebProcessFailure failure,
                                std::optional<RecoveryClock::time_point> last,
                                RecoveryClock::time_point now) {
  // Helper processes are left to the engine, whatever the timing.
  if (failure == WebProcessFailure::other) {
    return WebProcessRecovery::none;
  }
  // A clock that went backwards counts as too soon, never as long ago.
  if (last && now - *last < WEB_PROCESS_RECOVERY_SPAN) {
    return WebProcessRecovery::none;
  }
  // Outside the span, or with no earlier recovery, a browser failure remakes the view and a
  // renderer failure reloads the page.
  return failure == WebProcessFailure::browser ? WebProcessRecovery::remake_view
                                               : WebProcessRecovery::reload;
}

// A result of none is explained by its cause. recovery_for returns none for only two reasons: a
// helper failure, or a browser or renderer failure that came too soon after the last recovery.
std::string_view recovery_report(WebProcessFailure failure, WebProcessRecovery recovery) {
  switch (recovery) {
    case WebProcessRecovery::remake_view:
      return "the browser process ended; making the web view again and loading the site";
    case WebProcessRecovery::reload:
      return "the page's process ended; reloading the page";
    case WebProcessRecovery::none:
      break;
  }
  return failure == WebProcessFailure::other
             ? "a helper process ended; the engine starts it again"
             : "it ended again soon after the last recovery; left as it is";
}

// Uses the same prefix as every other failure line, so all such lines start the same way.
std::string web_view_lost_report(std::string_view error) {
  std::string line(WEB_PROCESS_FAILED_PREFIX);
  line.append(error);
  line.append("; the program ends");
  return line;
}

}  // namespace veskaro::shell::detail
