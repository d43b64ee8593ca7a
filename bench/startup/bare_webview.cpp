// The yardstick for the program's first start: the least a WebKitGTK program does to show a
// site. One window, one web view, the site's address, nothing else.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), BARE_WEBVIEW_URL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
