// The yardstick for the program's first start: the least a WebKitGTK program does to show a
// site. One window, one web view, the site's address, nothing else. Built a second time as
// bare_webview_sized, whose window has the program's size: a bigger page costs the web process
// memory of its own, which that build tells apart from what the program adds.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#if defined(BARE_WEBVIEW_SIZED)
#include "config/window_constants.hpp"
#endif

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
#if defined(BARE_WEBVIEW_SIZED)
  gtk_window_set_default_size(GTK_WINDOW(window),
                              static_cast<int>(veskaro::MAIN_WINDOW_INNER_SIZE.width),
                              static_cast<int>(veskaro::MAIN_WINDOW_INNER_SIZE.height));
#endif
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), BARE_WEBVIEW_URL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
