// Draws the bar the core asks for over somebody else's page. It takes no focus: the button is
// reachable from the keyboard but a click on it leaves the focus where it was. Assistive
// technology reads it as a status bar with a name, the origin as its description, and a named
// button.
#include "gtk_outside_bar.hpp"

#include <optional>
#include <string>

#include "gtk_style.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* BAR_KEY = "veskaro-outside-bar";
constexpr const char* BAR_NAME = "veskaro-outside-bar";
// Amber on dark: set apart from the page and from the permission question's blue.
constexpr const char* BAR_CSS =
    "#veskaro-outside-bar { background-color: #4a3b0c; padding: 2px 8px; }"
    "#veskaro-outside-bar label { color: #f4ead0; }";
constexpr int BAR_SPACING = 8;

class OutsideBarWidgets {
 public:
  OutsideBarWidgets(WebKitWebView* view, GtkWidget* bar) : view_(view), bar_(bar) {
    label_ = gtk_label_new("");
    // The origin's start goes first when the window is narrow; the button always keeps its
    // place.
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_START);
    gtk_label_set_xalign(GTK_LABEL(label_), 0.0F);
    gtk_widget_set_hexpand(label_, TRUE);
    button_ = gtk_button_new_with_label("");
    gtk_widget_set_focus_on_click(button_, FALSE);
    gtk_box_pack_start(GTK_BOX(bar_), label_, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(bar_), button_, FALSE, FALSE, 0);
    gtk_widget_show(label_);
    gtk_widget_show(button_);
    g_signal_connect(button_, "clicked", G_CALLBACK(on_clicked), this);
  }

  void show(const OutsideBar& bar) {
    gtk_label_set_text(GTK_LABEL(label_), bar.origin.c_str());
    gtk_button_set_label(GTK_BUTTON(button_), bar.return_label.c_str());
    return_to_ = std::string(bar.return_to.href());
    auto* accessible = gtk_widget_get_accessible(bar_);
    atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
    atk_object_set_name(accessible, bar.accessible_name.c_str());
    atk_object_set_description(accessible, bar.origin.c_str());
    gtk_widget_show(bar_);
  }

  void hide() {
    // Focus that sat on the bar goes back to the page, not to nowhere.
    auto* top = gtk_widget_get_toplevel(bar_);
    auto* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    const bool had_focus = focus != nullptr && gtk_widget_is_ancestor(focus, bar_) != FALSE;
    gtk_widget_hide(bar_);
    if (had_focus) {
      gtk_widget_grab_focus(GTK_WIDGET(view_));
    }
  }

 private:
  static void on_clicked(GtkButton* /*button*/, gpointer data) {
    auto* self = static_cast<OutsideBarWidgets*>(data);
    if (!self->return_to_.empty()) {
      webkit_web_view_load_uri(self->view_, self->return_to_.c_str());
    }
  }

  WebKitWebView* view_;
  GtkWidget* bar_;
  GtkWidget* label_ = nullptr;
  GtkWidget* button_ = nullptr;
  std::string return_to_;
};

}  // namespace

GtkWidget* wrap_with_outside_bar(WebKitWebView* view, GtkWidget* page) {
  auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  auto* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, BAR_SPACING);
  gtk_widget_set_name(bar, BAR_NAME);
  auto* widgets = new OutsideBarWidgets(view, bar);
  apply_style_sheet(bar, BAR_CSS);
  gtk_widget_set_no_show_all(bar, TRUE);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), page, TRUE, TRUE, 0);
  gtk_widget_show(box);
  g_object_set_data_full(
      G_OBJECT(view), BAR_KEY, widgets,
      +[](gpointer p) { delete static_cast<OutsideBarWidgets*>(p); });
  return box;
}

Status GtkNativeWindow::show_outside_bar(const std::optional<OutsideBar>& bar) {
  auto* widgets = view_ != nullptr
                      ? static_cast<OutsideBarWidgets*>(g_object_get_data(G_OBJECT(view_), BAR_KEY))
                      : nullptr;
  if (widgets == nullptr) {
    return Error{ErrorKind::platform, "the window has no bar for outside pages"};
  }
  if (bar) {
    widgets->show(*bar);
  } else {
    widgets->hide();
  }
  return success();
}

}  // namespace veskaro::shell::gtk
