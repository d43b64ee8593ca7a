// The browser keys and the mouse's side buttons. A key reaches the view's handler only once the
// page has declined it (WebKit hands keys the page did not consume back to GTK), so a page that
// handles a key itself keeps it. WebKit never hands back an arrow key, though, whatever the page
// did with it: Alt with an arrow is taken before the page instead.
#include <gdk/gdkkeysyms.h>

#include "../../src/browser_keys.hpp"
#include "gtk_find_bar.hpp"
#include "gtk_handle.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

using detail::BrowserAction;
using detail::BrowserKey;

// X's numbers for the mouse's back and forward side buttons.
constexpr guint BACK_BUTTON = 8;
constexpr guint FORWARD_BUTTON = 9;
constexpr guint LAST_LATIN_KEYVAL = 0xff;

BrowserKey browser_key(guint keyval) {
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_F5:
      return BrowserKey::f5;
    case GDK_KEY_r:
      return BrowserKey::letter_r;
    case GDK_KEY_f:
      return BrowserKey::letter_f;
    case GDK_KEY_p:
      return BrowserKey::letter_p;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return BrowserKey::left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return BrowserKey::right;
    case GDK_KEY_Escape:
      return BrowserKey::escape;
    case GDK_KEY_Back:
      return BrowserKey::browser_back;
    case GDK_KEY_Forward:
      return BrowserKey::browser_forward;
    case GDK_KEY_Refresh:
    case GDK_KEY_Reload:
      return BrowserKey::browser_refresh;
    default:
      return BrowserKey::other;
  }
}

// A letter of another layout (Ctrl with the key of R on a Russian layout gives Cyrillic "к")
// counts as the key's letter in the first layout, as browsers do.
guint layout_independent_keyval(const GdkEventKey& event) {
  if (event.keyval <= LAST_LATIN_KEYVAL || gdk_keyval_to_unicode(event.keyval) == 0) {
    return event.keyval;
  }
  auto* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event.window));
  guint first_group_keyval = 0;
  if (gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, GdkModifierType(0), 0,
                                          &first_group_keyval, nullptr, nullptr,
                                          nullptr) == FALSE) {
    return event.keyval;
  }
  return first_group_keyval;
}

detail::KeyPress key_press(const GdkEventKey& event) {
  return detail::KeyPress{
      .key = browser_key(layout_independent_keyval(event)),
      .control = (event.state & GDK_CONTROL_MASK) != 0,
      .shift = (event.state & GDK_SHIFT_MASK) != 0,
      .alt = (event.state & GDK_MOD1_MASK) != 0,
  };
}

bool never_handed_back(BrowserKey key) {
  return key == BrowserKey::left || key == BrowserKey::right;
}

detail::PointerButton pointer_button(guint button) {
  switch (button) {
    case BACK_BUTTON:
      return detail::PointerButton::back;
    case FORWARD_BUTTON:
      return detail::PointerButton::forward;
    default:
      return detail::PointerButton::other;
  }
}

// The print dialog runs its own loop until it closes, so it opens from the main loop rather
// than inside the key's delivery; the view may be gone by then.
void print_later(WebKitWebView* view) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* printed = WEBKIT_WEB_VIEW(data);
        auto* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(printed));
        if (gtk_widget_is_toplevel(toplevel) != FALSE) {
          const GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(printed));
          webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(toplevel));
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

}  // namespace

void GtkNativeWindow::connect_browser_keys() {
  // After the view's own handler: it passes on only what the page left.
  g_signal_connect_after(view_, "key-press-event", G_CALLBACK(on_browser_key), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_arrow_browser_key), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_browser_button), this);
}

gboolean GtkNativeWindow::on_browser_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  const auto press = key_press(*event);
  const auto action = detail::browser_action_for(press);
  if (!action || never_handed_back(press.key)) {
    return FALSE;
  }
  static_cast<GtkNativeWindow*>(data)->run_browser_action(*action);
  return TRUE;
}

gboolean GtkNativeWindow::on_arrow_browser_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const auto press = key_press(*event);
  const auto action = detail::browser_action_for(press);
  // Only while the page has the keyboard: in the find bar's field the arrows move the cursor.
  if (!action || !never_handed_back(press.key) || self->view_ == nullptr ||
      gtk_widget_has_focus(GTK_WIDGET(self->view_)) == FALSE) {
    return FALSE;
  }
  self->run_browser_action(*action);
  return TRUE;
}

gboolean GtkNativeWindow::on_browser_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type != GDK_BUTTON_PRESS) {
    return FALSE;
  }
  const auto action = detail::browser_action_for(pointer_button(event->button));
  if (!action) {
    return FALSE;
  }
  static_cast<GtkNativeWindow*>(data)->run_browser_action(*action);
  return TRUE;
}

void GtkNativeWindow::run_browser_action(detail::BrowserAction action) {
  switch (action) {
    case BrowserAction::reload:
      webkit_web_view_reload(view_);
      break;
    case BrowserAction::reload_bypassing_cache:
      webkit_web_view_reload_bypass_cache(view_);
      break;
    case BrowserAction::go_back:
      if (webkit_web_view_can_go_back(view_) != FALSE) {
        webkit_web_view_go_back(view_);
      }
      break;
    case BrowserAction::go_forward:
      if (webkit_web_view_can_go_forward(view_) != FALSE) {
        webkit_web_view_go_forward(view_);
      }
      break;
    case BrowserAction::find_in_page:
      open_find_bar(view_);
      break;
    case BrowserAction::print:
      print_later(view_);
      break;
    case BrowserAction::stop_loading:
      webkit_web_view_stop_loading(view_);
      break;
  }
}

}  // namespace veskaro::shell::gtk
