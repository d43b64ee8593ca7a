#include "gtk_web_notifications.hpp"

#include <string>

#include "gtk_notifications.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* OPEN = "Открыть";

// One page notification on the desktop. Owns a reference to WebKit's notification and lives until
// WebKit reports it closed, whoever closed it.
class WebNotice {
 public:
  WebNotice(WebKitWebView* view, WebKitNotification* notification)
      : notification_(WEBKIT_NOTIFICATION(g_object_ref(notification))) {
    g_weak_ref_init(&view_, view);
  }
  ~WebNotice() {
    g_weak_ref_clear(&view_);
    g_object_unref(notification_);
  }
  WebNotice(const WebNotice&) = delete;
  WebNotice& operator=(const WebNotice&) = delete;
  WebNotice(WebNotice&&) = delete;
  WebNotice& operator=(WebNotice&&) = delete;

  void show() {
    g_signal_connect(notification_, "closed", G_CALLBACK(on_closed_by_webkit), this);
    const char* title = webkit_notification_get_title(notification_);
    const char* body = webkit_notification_get_body(notification_);
    token_ = show_desktop_notice({
        .summary = title != nullptr ? title : "",
        .body = body != nullptr ? body : "",
        .on_click = [this] { clicked(); },
        .click_label = OPEN,
        // The desktop took it away: the page hears of it as a close.
        .on_closed = [this] { webkit_notification_close(notification_); },
    });
  }

 private:
  // As a second start does: the window comes forward, then the page gets its click event.
  void clicked() {
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&view_));
    if (view != nullptr) {
      if (auto* window = GtkNativeWindow::from_view(view)) {
        (void)window->set_focus();
      }
      g_object_unref(view);
    }
    webkit_notification_clicked(notification_);
  }

  // The page's close(), the page going away, or the desktop's close relayed above.
  static void on_closed_by_webkit(WebKitNotification* notification, gpointer data) {
    auto* self = static_cast<WebNotice*>(data);
    g_signal_handlers_disconnect_by_data(notification, self);
    withdraw_desktop_notice(self->token_);
    delete self;
  }

  WebKitNotification* notification_;
  GWeakRef view_{};
  NoticeToken token_ = 0;
};

gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                              gpointer /*data*/) {
  (new WebNotice(view, notification))->show();
  return TRUE;
}

}  // namespace

void show_web_notifications(WebKitWebView* view) {
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), nullptr);
}

}  // namespace veskaro::shell::gtk
