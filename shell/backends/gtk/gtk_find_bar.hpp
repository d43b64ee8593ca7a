// The find-in-page bar along the bottom of a window: a search field, previous and next, the
// number of matches and a close button. WebKit finds and marks the matches; the bar only asks.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace veskaro::shell::gtk {

// Puts the bar (hidden) under the content and returns the box holding both, to be added to the
// window in the content's place.
[[nodiscard]] GtkWidget* wrap_with_find_bar(WebKitWebView* view, GtkWidget* content);

// Shows the view's bar with its field focused and its text selected, searching again for it.
void open_find_bar(WebKitWebView* view);

}  // namespace veskaro::shell::gtk
