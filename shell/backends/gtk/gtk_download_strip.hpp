// The slim strip across the top of a window that shows the downloads its web view runs: WebKitGTK
// shows nothing of its own while a file downloads.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace veskaro::shell::gtk {

// Puts the view under an overlay that carries the strip (hidden while nothing downloads) and
// returns the overlay, to be added to the window in the view's place.
[[nodiscard]] GtkWidget* wrap_with_download_strip(WebKitWebView* view);

// Shows one download of a wrapped view on its strip until the download ends.
void show_download_progress(WebKitDownload* download);

// Called as the user closes the view's window. While the view downloads, asks first whether to
// close and stop the downloads, and returns true: the window stays until the answer, which
// closes it again when it is yes. False when nothing downloads and the window may close now.
[[nodiscard]] bool hold_close_for_running_downloads(WebKitWebView* view);

}  // namespace veskaro::shell::gtk
