// The zoom shortcuts: Ctrl with plus, minus or 0, and Ctrl with the mouse wheel. WebKitGTK has
// none built in, so the window handles them before the page sees them.
#include <gdk/gdkkeysyms.h>

#include "gtk_window.hpp"
#include "veskaro/shell/zoom.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr int ZOOM_IN = +1;
constexpr int ZOOM_OUT = -1;
constexpr int ZOOM_RESET = 0;

// The zoom step a key asks for, or nothing for other keys.
std::optional<int> zoom_step_for_key(guint keyval) {
  switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return ZOOM_IN;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      return ZOOM_OUT;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return ZOOM_RESET;
    default:
      return std::nullopt;
  }
}

double wheel_delta(const GdkEventScroll& event) {
  switch (event.direction) {
    case GDK_SCROLL_UP:
      return -1;
    case GDK_SCROLL_DOWN:
      return 1;
    case GDK_SCROLL_SMOOTH:
      return event.delta_y;
    default:
      return 0;
  }
}

}  // namespace

void GtkNativeWindow::connect_zoom() {
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), this);
}

double GtkNativeWindow::zoom() const {
  return view_ != nullptr ? webkit_web_view_get_zoom_level(view_) : initial_zoom_;
}

Status GtkNativeWindow::set_zoom(double zoom) {
  if (view_ == nullptr) {
    initial_zoom_ = zoom;
  } else {
    webkit_web_view_set_zoom_level(view_, zoom);
  }
  return success();
}

void GtkNativeWindow::step_zoom(int direction) {
  const double current = webkit_web_view_get_zoom_level(view_);
  const double next = direction == ZOOM_RESET ? DEFAULT_ZOOM : next_zoom_level(current, direction);
  webkit_web_view_set_zoom_level(view_, next);
}

gboolean GtkNativeWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  if (!self->zoom_hotkeys_ || (event->state & GDK_CONTROL_MASK) == 0) {
    return FALSE;
  }
  const auto step = zoom_step_for_key(event->keyval);
  if (!step) {
    return FALSE;
  }
  self->step_zoom(*step);
  return TRUE;
}

gboolean GtkNativeWindow::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  if (!self->zoom_hotkeys_ || (event->state & GDK_CONTROL_MASK) == 0) {
    return FALSE;
  }
  const double delta = wheel_delta(*event);
  if (delta < 0) {
    self->step_zoom(ZOOM_IN);
  } else if (delta > 0) {
    self->step_zoom(ZOOM_OUT);
  }
  // Ctrl+wheel belongs to zoom; the page does not scroll with it.
  return TRUE;
}

}  // namespace veskaro::shell::gtk
