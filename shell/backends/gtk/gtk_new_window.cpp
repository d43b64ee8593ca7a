// Translates WebKit's two ways of asking for a new window (a link's policy decision, then
// "create"; or "create" alone for window.open) into one question to the application.
#include <utility>

#include "../../src/new_window.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

std::string request_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

bool asked_by_user(WebKitNavigationAction* action) {
  return webkit_navigation_action_is_user_gesture(action) != FALSE;
}

// A window of the web view's own: a bare related view in a plain window.
GtkWidget* open_popup(WebKitWebView* opener) {
  auto* popup = webkit_web_view_new_with_related_view(opener);
  auto* popup_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(popup_window), popup);
  // The popup window appears only when its page is ready to show, and is destroyed when the page
  // closes itself.
  g_signal_connect_swapped(popup, "ready-to-show", G_CALLBACK(gtk_widget_show_all), popup_window);
  g_signal_connect_swapped(popup, "close", G_CALLBACK(gtk_widget_destroy), popup_window);
  return popup;
}

}  // namespace

// With no application handler, the default answer for an empty handler decides from the address
// alone.
NewWindowAnswer GtkNativeWindow::ask_new_window(const std::string& uri, bool user_initiated) {
  if (!observer_.on_new_window_request) {
    return detail::answer_new_window_request({}, uri);
  }
  return observer_.on_new_window_request(label_, uri, user_initiated);
}

void GtkNativeWindow::connect_new_windows() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
}

gboolean GtkNativeWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* self = static_cast<GtkNativeWindow*>(data);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  auto uri = request_uri(action);
  // A Deny ignores the decision, so no "create" follows. Any other answer is kept so that
  // on_create, which follows for the same request, reuses it instead of asking the application
  // twice.
  auto answer = self->ask_new_window(uri, asked_by_user(action));
  if (std::holds_alternative<NewWindowDeny>(answer)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  self->pending_new_window_ = PendingNewWindow{std::move(uri), std::move(answer)};
  webkit_policy_decision_use(decision);
  return TRUE;
}

GtkWidget* GtkNativeWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                      gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const auto uri = request_uri(action);
  // The pending answer is cleared whatever happens, so it serves one "create" at most. It is
  // reused only for the same address. window.open raises "create" with nothing pending, so the
  // application is asked here.
  auto pending = std::exchange(self->pending_new_window_, std::nullopt);
  const NewWindowAnswer answer = pending && pending->uri == uri
                                     ? std::move(pending->answer)
                                     : self->ask_new_window(uri, asked_by_user(action));
  if (std::holds_alternative<NewWindowDeny>(answer)) {
    return nullptr;
  }
  if (const auto* create = std::get_if<NewWindowCreate>(&answer)) {
    // Returning null tells WebKit no window was made. This happens when the answer has no builder
    // or the application has no window-creating handler.
    if (!create->make_builder || !self->observer_.on_create_window) {
      return nullptr;
    }
    auto* made = self->observer_.on_create_window(create->make_builder().settings(), *self);
    // WebKit gets the created window's view, or null if the application made none.
    return made != nullptr ? GTK_WIDGET(static_cast<GtkNativeWindow*>(made)->view_) : nullptr;
  }
  // Any answer other than Deny or Create opens a bare popup tied to this view.
  return open_popup(view);
}

}  // namespace veskaro::shell::gtk
