// Downloads: WebKit reports them on the shared web context; each goes to its window's handler.
#pragma once

#include <webkit2/webkit2.h>

namespace veskaro::shell::gtk {

// Sends every download the context starts to the window whose web view started it.
void connect_downloads(WebKitWebContext* context);

// Reports the user's key and button presses in the view to its window's core, so that the
// downloads and launches a page starts on its own can be told from those the user asked for.
void watch_user_presses(WebKitWebView* view);

}  // namespace veskaro::shell::gtk
