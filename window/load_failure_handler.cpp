/*
 * Turns a load failure reported by the shell into the window's answer: a reload, or a failure
 * screen with an optional retry delay. A failed page process goes through the crash rule, which
 * reads the remembered time of the last crash reload and sets it only when it reloads. Every other
 * failure gets a screen whose heading depends on whether the failed address is one of the site's
 * own. register_load_failure_handler gives the callback one LoadFailureMemory that lasts as long
 * as the callback.
 */
#include "window/load_failure_handler.hpp"

#include <memory>
#include <string>

#include "policy/crash_recovery.hpp"
#include "policy/internal_hosts.hpp"
#include "policy/retry_schedule.hpp"
#include "veskaro/shell/diagnostics.hpp"
#include "window/failure_screen.hpp"

namespace veskaro {

namespace {

// An address that does not parse counts as outside.
bool is_internal_address(std::string_view address) {
  const auto parsed = url::parse(address);
  return parsed && is_internal_url(*parsed);
}

// The site's own pages are tried again until they load; an outside page gets a way back.
shell::FailureScreen screen_for(const shell::LoadFailure& failure, std::string_view heading,
                                const url::Url& site) {
  const auto reason = failure_reason_text(failure.reason);
  // For an internal page, the button reloads the same address, and the screen carries a delay that
  // retry_delay picks from the count of failures in a row.
  if (is_internal_address(failure.url)) {
    return {.html = failure_screen_html({heading, reason, RETRY_BUTTON}, failure.url),
            .retry_after = retry_delay(failure.failures_in_row)};
  }
  return {.html = failure_screen_html({heading, reason, BACK_TO_SITE_BUTTON}, site.href()),
          .retry_after = std::nullopt};
}

shell::LoadFailureAnswer answer_process_end(const shell::LoadFailure& failure, const url::Url& site,
                                            LoadFailureMemory& memory,
                                            std::chrono::steady_clock::time_point now) {
  // The time is stored only when a reload is chosen, so an explaining screen does not move the
  // point the crash rule measures from.
  if (respond_to_crash(memory.last_crash_reload, now) == CrashResponse::reload) {
    memory.last_crash_reload = now;
    shell::report_failure(std::string(PAGE_PROCESS_ENDED_PREFIX) + std::string(RELOADING_NOTE),
                          failure.url);
    return shell::ReloadPage{};
  }
  shell::report_failure(std::string(PAGE_PROCESS_ENDED_PREFIX) + std::string(EXPLAINING_NOTE),
                        failure.url);
  return screen_for(failure, PAGE_PROCESS_ENDED_HEADING, site);
}

}  // namespace

shell::LoadFailureAnswer handle_load_failure(const shell::LoadFailure& failure,
                                             const url::Url& site, LoadFailureMemory& memory,
                                             std::chrono::steady_clock::time_point now) {
  if (failure.reason == shell::LoadFailureReason::web_process_ended) {
    return answer_process_end(failure, site, memory, now);
  }
  const auto heading =
      is_internal_address(failure.url) ? SITE_UNREACHABLE_HEADING : OUTSIDE_PAGE_FAILED_HEADING;
  return screen_for(failure, heading, site);
}

void register_load_failure_handler(shell::WindowBuilder& builder, const url::Url& site) {
  builder.on_load_failure(
      [site, memory = std::make_shared<LoadFailureMemory>()](const shell::LoadFailure& failure) {
        return handle_load_failure(failure, site, *memory, std::chrono::steady_clock::now());
      });
}

}  // namespace veskaro
