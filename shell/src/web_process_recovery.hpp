// What the program does when its web view's engine process dies, the same on every engine: the
// site comes back instead of a blank window, but an engine that keeps dying is not restarted in
// a loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "veskaro/shell/load_failure.hpp"

namespace veskaro::shell::detail {

// Which part of the engine ended.
enum class WebProcessFailure : std::uint8_t {
  browser,   // the whole engine: the web view must be made again
  renderer,  // the process that ran the page: reloading it is enough
  other,     // a helper (GPU, network, utility) that the engine restarts itself
};

enum class WebProcessRecovery : std::uint8_t {
  remake_view,  // make the web view again and load the site
  reload,       // reload the page in the same web view
  none,
};

// The line written for each failure the program notices.
inline constexpr std::string_view WEB_PROCESS_FAILED_PREFIX = "web view process failed: ";

using RecoveryClock = std::chrono::steady_clock;

// The recovery for a failure at `now`, given when the window last recovered (nothing: never).
[[nodiscard]] WebProcessRecovery recovery_for(WebProcessFailure failure,
                                              std::optional<RecoveryClock::time_point> last,
                                              RecoveryClock::time_point now);

// The detail of the failure's line: what failed and what is done about it.
[[nodiscard]] std::string_view recovery_report(WebProcessFailure failure,
                                               WebProcessRecovery recovery);

// The line for a web view that could not be made again (the error says why): the program ends,
// as it does when its first web view cannot be made.
[[nodiscard]] std::string web_view_lost_report(std::string_view error);

}  // namespace veskaro::shell::detail
