/*
 * Gives a web view a find bar that is built only on its first use and then reused.
 * wrap_with_find_bar must run first: it puts the content in a vertical box and records that box on
 * the view. open_find_bar then builds the bar into that box on its first call. Each edit of the
 * field asks WebKit's find controller both to count and to highlight the text. The count comes
 * back later through the controller's signals and fills the label.
 */
#include "gtk_find_bar.hpp"

#include <gdk/gdkkeysyms.h>

#include <string>

#include "../../src/find_bar_text.hpp"
#include "gtk_handle.hpp"

namespace veskaro::shell::gtk {

namespace {

// Both are keys for data set on the view's object: the box is set by wrap_with_find_bar and the
// FindBar by make_find_bar.
constexpr const char* FIND_BAR_KEY = "veskaro-find-bar";
constexpr const char* FIND_BOX_KEY = "veskaro-find-bar-box";
// Wrapping around means that next after the last match goes back to the first.
constexpr guint FIND_OPTIONS =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// Counting stops here; a page with more matches says this many.
constexpr guint MAX_MATCHES_COUNTED = 1000;
constexpr int BAR_SPACING = 4;
constexpr int FIELD_WIDTH_CHARS = 28;
constexpr const char* BAR_CSS = ".veskaro-find-bar { padding: 3px 6px; }";

class FindBar {
 public:
  FindBar(WebKitWebView* view, GtkWidget* bar, GtkEntry* field, GtkLabel* count)
      : view_(view), bar_(bar), field_(field), count_(count) {}

  // Selecting all the text means typing replaces the last query. search() restores the highlights
  // that close() cleared.
  void open() {
    gtk_widget_show(bar_);
    gtk_widget_grab_focus(GTK_WIDGET(field_));
    gtk_editable_select_region(GTK_EDITABLE(field_), 0, -1);
    search();
  }

  // Clears the highlights before hiding, and hands focus back so keys reach the page again.
  void close() {
    webkit_find_controller_search_finish(controller());
    gtk_widget_hide(bar_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }

  // Both calls are issued on every change. The count arrives later through counted-matches, or as
  // 0 through failed-to-find-text. An empty field clears the highlights and the count instead of
  // searching.
  void search() {
    const std::string text = gtk_entry_get_text(field_);
    if (text.empty()) {
      webkit_find_controller_search_finish(controller());
      gtk_label_set_text(count_, "");
      return;
    }
    webkit_find_controller_count_matches(controller(), text.c_str(), FIND_OPTIONS,
                                         MAX_MATCHES_COUNTED);
    webkit_find_controller_search(controller(), text.c_str(), FIND_OPTIONS, MAX_MATCHES_COUNTED);
  }

  // next() and previous() step through the search that search() last started, and do nothing while
  // the field is empty.
  void next() {
    if (has_text()) {
      webkit_find_controller_search_next(controller());
    }
  }
  void previous() {
    if (has_text()) {
      webkit_find_controller_search_previous(controller());
    }
  }

  void show_count(guint count) {
    gtk_label_set_text(count_, detail::match_count_text(count).c_str());
  }

  [[nodiscard]] WebKitFindController* controller() const {
    return webkit_web_view_get_find_controller(view_);
  }

 private:
  [[nodiscard]] bool has_text() const { return *gtk_entry_get_text(field_) != '\0'; }

  WebKitWebView* view_;
  GtkWidget* bar_;
  GtkEntry* field_;
  GtkLabel* count_;
};

FindBar* find_bar_of(gpointer data) {
  return static_cast<FindBar*>(data);
}

// The tooltip and the accessible name share one label. Connecting swapped makes each handler
// receive the FindBar as its first argument.
GtkWidget* icon_button(const char* icon, std::string_view label, GCallback clicked, FindBar* bar) {
  auto* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, std::string(label).c_str());
  atk_object_set_name(gtk_widget_get_accessible(button), std::string(label).c_str());
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  g_signal_connect_swapped(button, "clicked", clicked, bar);
  return button;
}

void on_search_changed(FindBar* bar) {
  bar->search();
}
void on_next(FindBar* bar) {
  bar->next();
}
void on_previous(FindBar* bar) {
  bar->previous();
}
void on_close(FindBar* bar) {
  bar->close();
}

// Enter finds the next match and Shift+Enter the previous one; Escape closes the bar.
gboolean on_field_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  // Returning TRUE keeps these keys from the entry. Any other key returns FALSE, so it still types
  // into the field.
  auto* bar = find_bar_of(data);
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      if ((event->state & GDK_SHIFT_MASK) != 0) {
        bar->previous();
      } else {
        bar->next();
      }
      return TRUE;
    case GDK_KEY_Escape:
      bar->close();
      return TRUE;
    default:
      return FALSE;
  }
}

void on_counted(WebKitFindController*, guint count, gpointer data) {
  find_bar_of(data)->show_count(count);
}
void on_failed(WebKitFindController*, gpointer data) {
  find_bar_of(data)->show_count(0);
}

// Gives the bar a style class that matches the selector in BAR_CSS. The style context keeps the
// provider after the local handle lets go.
void style(GtkWidget* bar) {
  const GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), BAR_CSS, -1, nullptr);
  auto* context = gtk_widget_get_style_context(bar);
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(context, "veskaro-find-bar");
}

// The bar under the view's content, made the first time it is asked for: until then nothing of
// it is in the window, not even hidden, for assistive technology to come across.
FindBar* make_find_bar(WebKitWebView* view, GtkWidget* box) {
  auto* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, BAR_SPACING);
  style(bar);
  atk_object_set_name(gtk_widget_get_accessible(bar),
                      std::string(detail::FIND_BAR_ACCESSIBLE_NAME).c_str());
  auto* field = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(field), std::string(detail::FIND_PLACEHOLDER).c_str());
  gtk_entry_set_width_chars(GTK_ENTRY(field), FIELD_WIDTH_CHARS);
  atk_object_set_name(gtk_widget_get_accessible(field),
                      std::string(detail::FIND_PLACEHOLDER).c_str());
  auto* count = gtk_label_new("");
  // The view's data owns this FindBar and deletes it with the view, so the handlers' data pointer
  // lives as long as the view.
  auto* state = new FindBar(view, bar, GTK_ENTRY(field), GTK_LABEL(count));
  // The bar's state lives as long as the view.
  g_object_set_data_full(
      G_OBJECT(view), FIND_BAR_KEY, state, +[](gpointer p) { delete find_bar_of(p); });

  gtk_box_pack_start(GTK_BOX(bar), field, FALSE, FALSE, 0);
  gtk_box_pack_start(
      GTK_BOX(bar),
      icon_button("go-up-symbolic", detail::FIND_PREVIOUS_LABEL, G_CALLBACK(on_previous), state),
      FALSE, FALSE, 0);
  gtk_box_pack_start(
      GTK_BOX(bar),
      icon_button("go-down-symbolic", detail::FIND_NEXT_LABEL, G_CALLBACK(on_next), state), FALSE,
      FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), count, FALSE, FALSE, BAR_SPACING);
  gtk_box_pack_end(
      GTK_BOX(bar),
      icon_button("window-close-symbolic", detail::FIND_CLOSE_LABEL, G_CALLBACK(on_close), state),
      FALSE, FALSE, 0);
  g_signal_connect_swapped(field, "search-changed", G_CALLBACK(on_search_changed), state);
  g_signal_connect(field, "key-press-event", G_CALLBACK(on_field_key), state);
  // The controller belongs to the view, so these connections never outlive the FindBar they point
  // to.
  auto* controller = state->controller();
  g_signal_connect(controller, "counted-matches", G_CALLBACK(on_counted), state);
  g_signal_connect(controller, "failed-to-find-text", G_CALLBACK(on_failed), state);

  // Packing at the end of the vertical box puts the bar below the content.
  gtk_box_pack_end(GTK_BOX(box), bar, FALSE, FALSE, 0);
  // Shown by open() only, also when the window later shows all it holds.
  gtk_widget_show_all(bar);
  // After show_all the children are ready to appear and only the bar itself is hidden. With
  // no_show_all set, a later show_all on the window skips the bar.
  gtk_widget_hide(bar);
  gtk_widget_set_no_show_all(bar, TRUE);
  return state;
}

}  // namespace

GtkWidget* wrap_with_find_bar(WebKitWebView* view, GtkWidget* content) {
  auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
  gtk_widget_show(box);
  // The box holds the view, so it is there whenever the view asks for its bar.
  g_object_set_data(G_OBJECT(view), FIND_BOX_KEY, box);
  return box;
}

void open_find_bar(WebKitWebView* view) {
  // Later calls reuse the bar made by the first call. Without a recorded box, nothing opens.
  auto* bar = find_bar_of(g_object_get_data(G_OBJECT(view), FIND_BAR_KEY));
  if (bar == nullptr) {
    auto* box = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), FIND_BOX_KEY));
    if (box == nullptr) {
      return;
    }
    bar = make_find_bar(view, box);
  }
  bar->open();
}

}  // namespace veskaro::shell::gtk
