// The slim bar above a page that is not one of the application's own: its origin and a button
// back. It sits above the page (the page is shorter while it shows), never over it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace veskaro::shell::gtk {

// A box with the (hidden) bar above `page`, which holds `view`; the bar's state lives as long as
// the view.
[[nodiscard]] GtkWidget* wrap_with_outside_bar(WebKitWebView* view, GtkWidget* page);

}  // namespace veskaro::shell::gtk
