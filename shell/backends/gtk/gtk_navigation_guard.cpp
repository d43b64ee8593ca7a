// Keeps local files out of the window's own documents, whether a drop, a link or a redirect
// asks for one (window_navigation.hpp). A page's own drop handler still gets dropped files: only
// WebKit's navigation to a file nobody handled is refused.
#include "../../src/window_navigation.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

void GtkNativeWindow::connect_navigation_guard() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_navigation_policy), this);
}

gboolean GtkNativeWindow::on_navigation_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                               WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (detail::may_load_in_window(uri != nullptr ? uri : "")) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace veskaro::shell::gtk
