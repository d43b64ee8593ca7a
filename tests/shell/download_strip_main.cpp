// The download strip as assistive technology and the page see it, on a real GTK display: a
// progress bar (ATK's progress-bar role, with a value) named for downloads and a cancel button
// named for what it does, hidden while nothing downloads, laid over the web view without taking
// its clicks (but for the button's).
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

// The first widget of the type under `root`, depth first.
GtkWidget* find(GtkWidget* root, GType type) {
  struct Search {
    GType type;
    GtkWidget* found;
  } search{type, nullptr};
  gtk_container_forall(
      GTK_CONTAINER(root),
      +[](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (s->found != nullptr) {
          return;
        }
        if (G_TYPE_CHECK_INSTANCE_TYPE(child, s->type)) {
          s->found = child;
        } else if (GTK_IS_CONTAINER(child) && !WEBKIT_IS_WEB_VIEW(child)) {
          s->found = find(child, s->type);
        }
      },
      &search);
  return search.found;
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
  auto* bar = find(overlay, GTK_TYPE_PROGRESS_BAR);
  auto* cancel = find(overlay, GTK_TYPE_BUTTON);
  expect(bar != nullptr, "the overlay carries a progress bar");
  expect(cancel != nullptr, "and a button");
  if (bar != nullptr && cancel != nullptr) {
    auto* strip = gtk_widget_get_parent(bar);
    expect(gtk_widget_get_parent(cancel) == strip, "side by side in one strip");
    expect(gtk_widget_get_parent(strip) == overlay, "the strip lies over the view");
    expect(gtk_widget_get_visible(strip) == FALSE, "the strip is hidden while nothing downloads");
    expect(gtk_overlay_get_overlay_pass_through(GTK_OVERLAY(overlay), strip) != FALSE,
           "clicks pass through the strip to the page");
    auto* accessible = gtk_widget_get_accessible(bar);
    expect(atk_object_get_role(accessible) == ATK_ROLE_PROGRESS_BAR,
           "assistive technology sees a progress bar");
    expect(ATK_IS_VALUE(accessible), "with a value");
    expect(std::string_view(atk_object_get_name(accessible)) == "Загрузки", "named for downloads");
    auto* button = gtk_widget_get_accessible(cancel);
    expect(atk_object_get_role(button) == ATK_ROLE_PUSH_BUTTON, "the cancel is a push button");
    expect(std::string_view(atk_object_get_name(button)) == "Отменить загрузку",
           "named for what it does");
    expect(gtk_widget_get_can_focus(cancel) != FALSE, "and reachable from the keyboard");
  }
  gtk_widget_destroy(window);
  if (failures == 0) {
    std::printf("download strip: ok\n");
  }
  return failures == 0 ? 0 : 1;
}
