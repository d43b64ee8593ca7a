// What a web view shows when its top document cannot be loaded or its web process ends: the
// application's answer (its own screen, retried on a timer and when the network comes back, or
// a reload), in place of WebKit's own error text.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "veskaro/shell/load_failure.hpp"

namespace veskaro::shell::gtk {

// The screen's own address: no site can load it, and no document-start script, the page
// channel included, runs on it. Its origin is opaque, so the core refuses any page call from it.
inline constexpr const char* FAILURE_SCREEN_ADDRESS = "veskaro-screen://failure/";
// Keeps document-start scripts off the screen (a WebKit user-script block list).
inline constexpr const gchar* FAILURE_SCREEN_PATTERNS[] = {"veskaro-screen://*/*", nullptr};

using LoadFailureAnswerer = std::function<LoadFailureAnswer(const LoadFailure& failure)>;

// Follows the view's loads for as long as the view lives.
void watch_load_failures(WebKitWebView* view, LoadFailureAnswerer answerer);

}  // namespace veskaro::shell::gtk
