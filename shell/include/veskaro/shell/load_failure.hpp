// A top document the web view could not load, or whose web process ended, and what the window
// shows instead of the engine's own error text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace veskaro::shell {

// After an engine process ends, the window recovers (reloads, or makes its web view again) at
// most once in this span, on every engine: a page that brings its process down at once is not
// reloaded in a loop.
inline constexpr std::chrono::seconds WEB_PROCESS_RECOVERY_SPAN{10};

// Why, in terms every engine can report.
enum class LoadFailureReason : std::uint8_t {
  name_not_resolved,  // the host's name did not resolve
  connection,         // no connection, refused or dropped
  timeout,            // the server did not answer in time
  tls,                // the certificate or the secure connection failed
  server_error,       // the server answered with a 5xx status
  web_process_ended,  // the engine's page process ended abnormally
  other,
};

struct LoadFailure {
  std::string url;  // the top document's address
  LoadFailureReason reason = LoadFailureReason::other;
  // Failures of the top document since one last loaded, this one included (at least 1).
  std::size_t failures_in_row = 1;
};

// A whole document of the program's own, shown in place of the failed one. It runs with an
// address of its own, so it gets no document-start scripts, no page commands and no permission.
// The failed address stays the history entry.
struct FailureScreen {
  std::string html;
  // Loads the failed address again after this long, and at once when the network comes back.
  std::optional<std::chrono::milliseconds> retry_after;
};
// Loads the failed address again at once.
struct ReloadPage {};
// The engine shows what it would have shown.
struct LeaveToEngine {};
using LoadFailureAnswer = std::variant<LeaveToEngine, ReloadPage, FailureScreen>;

using LoadFailureHandler = std::function<LoadFailureAnswer(const LoadFailure& failure)>;

}  // namespace veskaro::shell
