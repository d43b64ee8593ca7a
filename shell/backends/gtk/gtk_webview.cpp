// The window's web view: made once the window has been drawn (or at once when something needs
// it), with its settings, its document-start scripts and its page channel.
#include <string>
#include <utility>

#include "gtk_download_strip.hpp"
#include "gtk_downloads.hpp"
#include "gtk_find_bar.hpp"
#include "gtk_handle.hpp"
#include "gtk_load_failures.hpp"
#include "gtk_outside_bar.hpp"
#include "gtk_web_notifications.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

GdkRGBA to_gdk(Colour colour) {
  return GdkRGBA{colour.red / COLOUR_CHANNEL_MAX, colour.green / COLOUR_CHANNEL_MAX,
                 colour.blue / COLOUR_CHANNEL_MAX, colour.alpha / COLOUR_CHANNEL_MAX};
}

// Every frame, matching the Windows web view (see InitializationScript); never the program's
// own failure screen.
void add_document_start_script(WebKitUserContentManager* content,
                               const InitializationScript& script) {
  const UserScriptPtr user_script(webkit_user_script_new(
      script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, FAILURE_SCREEN_PATTERNS));
  webkit_user_content_manager_add_script(content, user_script.get());
}

}  // namespace

Status GtkNativeWindow::ensure_view() {
  if (view_ != nullptr) {
    return success();
  }
  if (!alive() || !pending_view_) {
    return Error{ErrorKind::unavailable, "the window is being closed"};
  }
  return make_view(nullptr);
}

Status GtkNativeWindow::make_view(GtkNativeWindow* opener) {
  cancel_pending_view();
  const auto pending = std::exchange(pending_view_, std::nullopt);
  if (!pending) {
    return Error{ErrorKind::unavailable, "the window is being closed"};
  }
  const GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  for (const auto& script : pending->settings.scripts) {
    add_document_start_script(content.get(), script);
  }
  for (const auto& script : pending->extra_scripts) {
    add_document_start_script(content.get(), script);
  }
  install_page_channel(content.get(), &page_calls_);

  // A view related to its opener shares the opener's web process and context, as the engine
  // requires for windows that pages open.
  auto* view = opener != nullptr && opener->view_ != nullptr
                   ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener->view_,
                                  "user-content-manager", content.get(), nullptr)
                   : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", pending->context(),
                                  "user-content-manager", content.get(), nullptr);
  if (view == nullptr) {
    remove_page_channel(content.get(), &page_calls_);
    return Error{ErrorKind::platform, "the web view could not be created"};
  }
  view_ = WEBKIT_WEB_VIEW(view);
  gtk_container_add(
      GTK_CONTAINER(window_),
      wrap_with_outside_bar(view_, wrap_with_find_bar(view_, wrap_with_download_strip(view_))));
  g_object_set_data(G_OBJECT(view_), VIEW_OWNER_KEY, this);
  configure_view(pending->settings);
  connect_view_signals();
  gtk_widget_show(GTK_WIDGET(view_));
  // The window had nothing to focus when it was shown: the keyboard goes to the page at once.
  if (gtk_window_get_focus(window_) == nullptr) {
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
  if (opener == nullptr) {
    webkit_web_view_load_uri(view_, std::string(pending->settings.url.href()).c_str());
  }
  return success();
}

void GtkNativeWindow::cancel_pending_view() {
  if (first_draw_handler_ != 0) {
    if (window_ != nullptr) {
      g_signal_handler_disconnect(window_, first_draw_handler_);
    }
    first_draw_handler_ = 0;
  }
  if (view_source_ != 0) {
    g_source_remove(view_source_);
    view_source_ = 0;
  }
}

// The view is made once this first frame is out: an idle runs after the frame is finished.
gboolean GtkNativeWindow::on_first_draw(GtkWidget* widget, cairo_t*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  g_signal_handler_disconnect(widget, self->first_draw_handler_);
  self->first_draw_handler_ = 0;
  if (self->view_source_ != 0) {
    g_source_remove(self->view_source_);
  }
  self->view_source_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_view_due, self, nullptr);
  return FALSE;
}

gboolean GtkNativeWindow::on_view_due(gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  self->view_source_ = 0;
  // The frame reaches the display before the web view's set-up holds the loop.
  gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(self->window_)));
  // Nothing to report to: the window stays, empty, as it would with a web process that failed.
  (void)self->ensure_view();
  return G_SOURCE_REMOVE;
}

void GtkNativeWindow::configure_view(const WindowSettings& settings) {
  if (settings.webview_background_colour) {
    const auto rgba = to_gdk(*settings.webview_background_colour);
    webkit_web_view_set_background_color(view_, &rgba);
  }
  webkit_web_view_set_zoom_level(view_, initial_zoom_);
  auto* web_settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(web_settings, settings.devtools ? TRUE : FALSE);
  if (mock_capture_devices_) {
    webkit_settings_set_enable_mock_capture_devices(web_settings, TRUE);
  }
}

void GtkNativeWindow::connect_view_signals() {
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  connect_zoom();
  connect_browser_keys();
  connect_context_menu();
  connect_navigation_guard();
  connect_new_windows();
  connect_permissions();
  watch_user_presses(view_);
  show_web_notifications(view_);
  if (observer_.on_load_failure) {
    watch_load_failures(view_, observer_.on_load_failure);
  }
}

}  // namespace veskaro::shell::gtk
