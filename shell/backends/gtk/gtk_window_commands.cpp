// What the core asks of a window: navigating, showing, moving and sizing it, and reading its
// state back.
#include <algorithm>
#include <string>
#include <utility>

#include "gtk_handle.hpp"
#include "gtk_present.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

// Integer division truncates toward zero, so 301 physical pixels at scale 2 become 150 logical. A
// scale below 1 counts as 1, which keeps a zero scale from dividing by zero.
int to_logical(std::int64_t physical, int scale) {
  return static_cast<int>(physical / std::max(scale, 1));
}

// Commands on a window whose native side is being torn down fail instead of touching it.
template <class Action>
Status act_if_alive(bool alive, Action&& action) {
  // The window counts as alive while window_ is set; once it is cleared, every command through
  // here returns an unavailable error and GTK is not called.
  if (!alive) {
    return Error{ErrorKind::unavailable, "the window is being closed"};
  }
  std::forward<Action>(action)();
  return success();
}

}  // namespace

// A window that is still waiting for its first draw has no view yet, so ensure_view makes it at
// once before loading the address.
Status GtkNativeWindow::navigate(const std::string& url) {
  if (auto made = ensure_view(); !made) {
    return made;
  }
  return act_if_alive(alive(), [&] { webkit_web_view_load_uri(view_, url.c_str()); });
}
Status GtkNativeWindow::show() {
  return act_if_alive(alive(), [&] { gtk_widget_show(GTK_WIDGET(window_)); });
}
Status GtkNativeWindow::unminimize() {
  return act_if_alive(alive(), [&] { gtk_window_deiconify(window_); });
}
Status GtkNativeWindow::set_focus() {
  // With the token of the start that asked for it, which also ends that start's notification,
  // or else a current server time: a stale one lets focus-stealing prevention refuse.
  return act_if_alive(alive(), [&] { present_window(window_); });
}
Status GtkNativeWindow::maximize() {
  return act_if_alive(alive(), [&] { gtk_window_maximize(window_); });
}
Status GtkNativeWindow::set_fullscreen(bool fullscreen) {
  return act_if_alive(alive(), [&] {
    if (fullscreen) {
      gtk_window_fullscreen(window_);
    } else {
      gtk_window_unfullscreen(window_);
    }
  });
}
Status GtkNativeWindow::set_decorations(bool decorated) {
  return act_if_alive(alive(),
                      [&] { gtk_window_set_decorated(window_, decorated ? TRUE : FALSE); });
}
// Both coordinates are converted with the same integer scale, so (201, 100) at scale 2 moves the
// window to (100, 50) logical.
Status GtkNativeWindow::set_outer_position(PhysicalPosition position) {
  return act_if_alive(alive(), [&] {
    const int factor = scale();
    gtk_window_move(window_, to_logical(position.x, factor), to_logical(position.y, factor));
  });
}
// Each side is kept at least one logical pixel: width 1 at scale 2 truncates to 0 and becomes 1.
// Reading the size back multiplies it by the scale again, so 1601 physical returns as 1600.
Status GtkNativeWindow::set_inner_size(PhysicalSize size) {
  return act_if_alive(alive(), [&] {
    const int factor = scale();
    gtk_window_resize(window_, std::max(1, to_logical(size.width, factor)),
                      std::max(1, to_logical(size.height, factor)));
  });
}

// An empty string stands for both a closed window and a window with no title set.
std::string GtkNativeWindow::title() const {
  const char* title = alive() ? gtk_window_get_title(window_) : nullptr;
  return title != nullptr ? title : "";
}
// GTK's logical size is multiplied by the scale, so 800 by 600 at scale 2 reads as 1600 by 1200. A
// negative value is clamped to zero before the unsigned cast.
PhysicalSize GtkNativeWindow::inner_size() const {
  if (!alive()) {
    return {};
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  const int factor = scale();
  return {static_cast<std::uint32_t>(std::max(width, 0) * factor),
          static_cast<std::uint32_t>(std::max(height, 0) * factor)};
}
PhysicalPosition GtkNativeWindow::outer_position() const {
  if (!alive()) {
    return {};
  }
  int x = 0;
  int y = 0;
  gtk_window_get_position(window_, &x, &y);
  const int factor = scale();
  return {x * factor, y * factor};
}
// The integer scale is widened to a double; a closed window reports 1.0.
double GtkNativeWindow::scale_factor() const {
  return alive() ? scale() : 1.0;
}
// While reporting_normal_geometry_ is set, a maximized window reads as not maximized, which
// matches the geometry being reported.
bool GtkNativeWindow::is_maximized() const {
  return alive() && !reporting_normal_geometry_ && gtk_window_is_maximized(window_) != FALSE;
}
// Reads the GDK state flags cached in state_ instead of asking GTK.
bool GtkNativeWindow::is_minimized() const {
  return alive() && (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}
bool GtkNativeWindow::is_visible() const {
  return alive() && gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}
bool GtkNativeWindow::is_decorated() const {
  return alive() && gtk_window_get_decorated(window_) != FALSE;
}
bool GtkNativeWindow::is_fullscreen() const {
  return alive() && (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

// The GDK window exists only once the widget is realized; before that, and after close, the
// position is (0, 0).
PhysicalPosition GtkNativeWindow::inner_position() const {
  auto* gdk_window = alive() ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (gdk_window == nullptr) {
    return {};
  }
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk_window, &x, &y);
  const int factor = scale();
  return {x * factor, y * factor};
}
// The frame extents include the decorations. Without a GDK window this falls back to the inner
// size, which is zero for a closed window.
PhysicalSize GtkNativeWindow::outer_size() const {
  auto* gdk_window = alive() ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (gdk_window == nullptr) {
    return inner_size();
  }
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  const int factor = scale();
  return {static_cast<std::uint32_t>(std::max(frame.width, 0) * factor),
          static_cast<std::uint32_t>(std::max(frame.height, 0) * factor)};
}
// Reads the application-wide GTK settings, so it answers even for a closed window. Either the
// prefer-dark flag or a theme name ending in "-dark", such as "Adwaita-dark", gives dark.
Theme GtkNativeWindow::theme() const {
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &raw_name, nullptr);
  const GcharPtr name(raw_name);
  const bool dark_theme = name && g_str_has_suffix(name.get(), "-dark") != FALSE;
  return prefer_dark != FALSE || dark_theme ? Theme::dark : Theme::light;
}
bool GtkNativeWindow::is_focused() const {
  return alive() && gtk_window_is_active(window_) != FALSE;
}
bool GtkNativeWindow::is_enabled() const {
  return alive() && gtk_widget_is_sensitive(GTK_WIDGET(window_)) != FALSE;
}
bool GtkNativeWindow::is_resizable() const {
  return alive() && gtk_window_get_resizable(window_) != FALSE;
}
bool GtkNativeWindow::is_closable() const {
  return alive() && gtk_window_get_deletable(window_) != FALSE;
}
// GTK has no separate switches: a resizable window can be maximized, and any normal window
// can be minimized.
bool GtkNativeWindow::is_maximizable() const {
  return is_resizable();
}
bool GtkNativeWindow::is_minimizable() const {
  return alive();
}
bool GtkNativeWindow::is_always_on_top() const {
  return alive() && (state_ & GDK_WINDOW_STATE_ABOVE) != 0;
}

// Decides from GTK's own maximized state, not from is_maximized, so it is not affected by
// reporting_normal_geometry_.
Status GtkNativeWindow::toggle_maximize() {
  return act_if_alive(alive(), [&] {
    if (gtk_window_is_maximized(window_) != FALSE) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
  });
}

// The view is made first, because the inspector belongs to it.
Status GtkNativeWindow::toggle_devtools() {
  if (auto made = ensure_view(); !made) {
    return made;
  }
  return act_if_alive(alive(), [&] {
    // The window's settings decide whether developer tools exist at all; while they are off the
    // command answers and opens nothing.
    if (webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view_)) == FALSE) {
      return;
    }
    auto* inspector = webkit_web_view_get_inspector(view_);
    // The inspector has its own web view only while it is open, so that decides between closing it
    // and showing it.
    if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
  });
}

}  // namespace veskaro::shell::gtk
