#include "gtk_web_notifications.hpp"

#include <set>
#include <string>
#include <utility>

#include "gtk_notifications.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* OPEN = "Открыть";
constexpr const char* NOTICES_KEY = "veskaro-web-notices";

class WebNotice;

// The notices a view's current page put on the desktop: they go when the page does (the next
// document is committed, or the view itself goes).
class ViewNotices {
 public:
  ViewNotices() = default;
  ~ViewNotices() { withdraw_all(); }
  ViewNotices(const ViewNotices&) = delete;
  ViewNotices& operator=(const ViewNotices&) = delete;
  ViewNotices(ViewNotices&&) = delete;
  ViewNotices& operator=(ViewNotices&&) = delete;

  void add(WebNotice* notice) { live_.insert(notice); }
  void remove(WebNotice* notice) { live_.erase(notice); }
  void withdraw_all();

 private:
  std::set<WebNotice*> live_;
};

ViewNotices& notices_of(WebKitWebView* view) {
  if (auto* notices = static_cast<ViewNotices*>(g_object_get_data(G_OBJECT(view), NOTICES_KEY))) {
    return *notices;
  }
  auto* notices = new ViewNotices();
  g_object_set_data_full(
      G_OBJECT(view), NOTICES_KEY, notices,
      +[](gpointer p) { delete static_cast<ViewNotices*>(p); });
  return *notices;
}

// One page notification on the desktop. Owns a reference to WebKit's notification and lives until
// WebKit reports it closed, whoever closed it.
class WebNotice {
 public:
  WebNotice(WebKitWebView* view, WebKitNotification* notification)
      : notification_(WEBKIT_NOTIFICATION(g_object_ref(notification))), owner_(&notices_of(view)) {
    g_weak_ref_init(&view_, view);
    owner_->add(this);
  }
  ~WebNotice() {
    if (owner_ != nullptr) {
      owner_->remove(this);
    }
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

  // The page is going: its notice leaves the desktop and the page hears of it as a close.
  void withdraw() {
    owner_ = nullptr;
    webkit_notification_close(notification_);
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
  ViewNotices* owner_;
  GWeakRef view_{};
  NoticeToken token_ = 0;
};

void ViewNotices::withdraw_all() {
  const auto notices = std::exchange(live_, {});
  for (auto* notice : notices) {
    notice->withdraw();
  }
}

// Beyond what the core allows, a notification never reaches the desktop; the page hears it closed.
gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                              gpointer /*data*/) {
  const auto* window = GtkNativeWindow::from_view(view);
  if (window != nullptr && !window->notification_allowed()) {
    webkit_notification_close(notification);
    return TRUE;
  }
  (new WebNotice(view, notification))->show();
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    notices_of(view).withdraw_all();
  }
}

}  // namespace

void show_web_notifications(WebKitWebView* view) {
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

bool GtkNativeWindow::notification_allowed() const {
  if (!observer_.on_page_notification || view_ == nullptr) {
    return true;
  }
  const char* uri = webkit_web_view_get_uri(view_);
  return observer_.on_page_notification(label_, uri != nullptr ? uri : "");
}

}  // namespace veskaro::shell::gtk
