// Bringing a window to the front so that the window manager lets it take the focus.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace veskaro::shell::gtk {

// The activation token the desktop started this process with: XDG_ACTIVATION_TOKEN, or
// DESKTOP_STARTUP_ID, which GDK takes out of the environment when it opens the display.
// Empty when there is none. Call after the display is open.
[[nodiscard]] std::string startup_activation_token();

// The token the next present_window uses once; empty means a current server timestamp.
// Event-loop thread only.
void set_pending_activation_token(std::string token);

// Shows, raises and focuses the window with the pending token when there is one, or else with
// a current X server timestamp, since a stale timestamp makes focus-stealing prevention refuse.
void present_window(GtkWindow* window);

}  // namespace veskaro::shell::gtk
