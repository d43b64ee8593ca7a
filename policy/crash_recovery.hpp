// What the window does when the engine's page process ends abnormally: load the page again, but
// not in a loop: a page that brings its process down at once gets one reload per
// shell::WEB_PROCESS_RECOVERY_SPAN (the same on every engine), and in between the window explains
// what happened.
#pragma once

#include <chrono>
#include <optional>

#include "veskaro/shell/load_failure.hpp"

namespace veskaro {

enum class CrashResponse : bool { reload, explain };

// `last_reload`: when the window last reloaded after such an end, if ever. Pure; a clock that
// went back counts as too soon.
[[nodiscard]] CrashResponse respond_to_crash(
    std::optional<std::chrono::steady_clock::time_point> last_reload,
    std::chrono::steady_clock::time_point now) noexcept;

}  // namespace veskaro
