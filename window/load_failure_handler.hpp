// Carries out what the main window does about a top document that did not load: its own screen,
// retried on a schedule for the site's pages, a way back to the site for outside ones, and a
// reload after the page's process ended.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "url/url.hpp"
#include "veskaro/shell/load_failure.hpp"
#include "veskaro/shell/window_builder.hpp"

namespace veskaro {

inline constexpr std::string_view PAGE_PROCESS_ENDED_PREFIX = "the page's web process ended: ";
inline constexpr std::string_view RELOADING_NOTE = "reloading ";
inline constexpr std::string_view EXPLAINING_NOTE = "too soon after the last reload, explaining ";

// What the window remembers between failures.
struct LoadFailureMemory {
  std::optional<std::chrono::steady_clock::time_point> last_crash_reload;
};

// `site`: where the outside screen's button leads. `now`: when the failure was seen. Writes one
// line on standard error when the page's process ended.
[[nodiscard]] shell::LoadFailureAnswer handle_load_failure(
    const shell::LoadFailure& failure, const url::Url& site, LoadFailureMemory& memory,
    std::chrono::steady_clock::time_point now);

void register_load_failure_handler(shell::WindowBuilder& builder, const url::Url& site);

}  // namespace veskaro
