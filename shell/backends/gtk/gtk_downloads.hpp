// Downloads: WebKit reports them on the shared web context; each goes to its window's handler.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>

namespace veskaro::shell::gtk {

// Sends every download the context starts to the window whose web view started it.
void connect_downloads(WebKitWebContext* context);

// Follows the view's documents and the user's key and button presses in it, so that the
// downloads a page starts on its own can be told from those the user asked for.
void watch_user_actions(WebKitWebView* view);

// The latest key or button press seen in any watched view.
std::optional<std::chrono::steady_clock::time_point> latest_user_action();

}  // namespace veskaro::shell::gtk
