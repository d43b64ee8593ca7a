// The download strip as assistive technology and the page see it, on a real GTK display: a
// progress bar (ATK's progress-bar role, with a value) named for downloads, hidden while nothing
// downloads, laid over the web view without taking its clicks.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string_view>

#include "../../shell/backends/gtk/gtk_download_strip.hpp"

namespace {

int failures = 0;

void expect(bool condition, std::string_view what) {
  if (!condition) {
    std::fprintf(stderr, "FAIL: %.*s\n", static_cast<int>(what.size()), what.data());
    ++failures;
  }
}

GtkWidget* strip_of(GtkWidget* overlay) {
  GtkWidget* found = nullptr;
  gtk_container_forall(
      GTK_CONTAINER(overlay),
      +[](GtkWidget* child, gpointer out) {
        if (GTK_IS_PROGRESS_BAR(child)) {
          *static_cast<GtkWidget**>(out) = child;
        }
      },
      &found);
  return found;
}

}  // namespace

int main() {
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* overlay = veskaro::shell::gtk::wrap_with_download_strip(view);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_show(window);

  expect(gtk_bin_get_child(GTK_BIN(overlay)) == GTK_WIDGET(view),
         "the web view is the overlay's main child");
  auto* strip = strip_of(overlay);
  expect(strip != nullptr, "the overlay carries a progress bar");
  if (strip != nullptr) {
    expect(gtk_widget_get_visible(strip) == FALSE, "the strip is hidden while nothing downloads");
    expect(gtk_overlay_get_overlay_pass_through(GTK_OVERLAY(overlay), strip) != FALSE,
           "clicks pass through the strip to the page");
    auto* accessible = gtk_widget_get_accessible(strip);
    expect(atk_object_get_role(accessible) == ATK_ROLE_PROGRESS_BAR,
           "assistive technology sees a progress bar");
    expect(ATK_IS_VALUE(accessible), "with a value");
    expect(std::string_view(atk_object_get_name(accessible)) == "Загрузки", "named for downloads");
  }
  gtk_widget_destroy(window);
  if (failures == 0) {
    std::printf("download strip: ok\n");
  }
  return failures == 0 ? 0 : 1;
}
