/*
 * Loads a CSS string into a new provider and adds it, at application priority, to a widget and
 * recursively to every child its containers report.
 */
#include "gtk_style.hpp"

#include "gtk_handle.hpp"

namespace veskaro::shell::gtk {

namespace {

void add_provider(GtkWidget* widget, GtkStyleProvider* css) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), css,
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (GTK_IS_CONTAINER(widget)) {
    // forall also visits internal children; the unary plus turns the capture-free lambda into the
    // plain callback pointer GTK takes.
    gtk_container_forall(
        GTK_CONTAINER(widget),
        +[](GtkWidget* child, gpointer provider) {
          add_provider(child, static_cast<GtkStyleProvider*>(provider));
        },
        css);
  }
}

}  // namespace

void apply_style_sheet(GtkWidget* widget, const char* css) {
  const GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  add_provider(widget, GTK_STYLE_PROVIDER(provider.get()));
}

}  // namespace veskaro::shell::gtk
