// Bringing a window to the front so that the window manager lets it take the focus.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace veskaro::shell::gtk {

// The token the next present_window uses once; empty means a current server timestamp.
// Event-loop thread only.
void set_pending_activation_token(std::string token);

// Shows, raises and focuses the window with the pending token when there is one, or else with
// a current X server timestamp, since a stale timestamp makes focus-stealing prevention refuse.
void present_window(GtkWindow* window);

}  // namespace veskaro::shell::gtk
