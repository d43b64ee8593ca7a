#include "gtk_load_failures.hpp"

#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace veskaro::shell::gtk {

namespace {

constexpr const char* WATCH_KEY = "veskaro-load-failures";
constexpr guint SERVER_ERROR_FIRST = 500;
constexpr guint SERVER_ERROR_END = 600;

// A load stopped by the engine's own policy (turned into a download or handed to another
// program), a cancelled one and one a plug-in takes over are not failures a person needs to be
// told about.
bool is_failure_to_show(const GError* error) {
  return error != nullptr &&
         !g_error_matches(error, WEBKIT_POLICY_ERROR,
                          WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
         !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) &&
         !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
}

LoadFailureReason reason_of(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR) {
    return LoadFailureReason::name_not_resolved;
  }
  if (error->domain == G_TLS_ERROR) {
    return LoadFailureReason::tls;
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    return LoadFailureReason::timeout;
  }
  if (error->domain == G_IO_ERROR ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT)) {
    return LoadFailureReason::connection;
  }
  return LoadFailureReason::other;
}

std::string text_or_empty(const gchar* text) {
  return text != nullptr ? std::string(text) : std::string();
}

class LoadFailureWatch {
 public:
  LoadFailureWatch(WebKitWebView* view, LoadFailureAnswerer answerer)
      : view_(view), answerer_(std::move(answerer)) {
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_ended), this);
  }

  // The view is going, and its own signal handlers with it.
  ~LoadFailureWatch() {
    cancel_retry();
    cancel_deferred_screen();
    if (monitor_ != nullptr) {
      g_signal_handlers_disconnect_by_data(monitor_, this);
    }
  }

  LoadFailureWatch(const LoadFailureWatch&) = delete;
  LoadFailureWatch& operator=(const LoadFailureWatch&) = delete;
  LoadFailureWatch(LoadFailureWatch&&) = delete;
  LoadFailureWatch& operator=(LoadFailureWatch&&) = delete;

 private:
  // True when the window answered with something of its own.
  bool answer(const std::string& uri, LoadFailureReason reason) {
    ++failures_in_row_;
    auto answer =
        answerer_(LoadFailure{.url = uri, .reason = reason, .failures_in_row = failures_in_row_});
    if (std::holds_alternative<ReloadPage>(answer)) {
      cancel_retry();
      webkit_web_view_reload(view_);
      return true;
    }
    if (auto* screen = std::get_if<FailureScreen>(&answer)) {
      show(std::move(*screen), uri);
      return true;
    }
    return false;
  }

  // The failed address stays the history entry; the screen's document has its own address.
  void show(FailureScreen screen, const std::string& uri) {
    cancel_retry();
    screen_loading_ = true;
    webkit_web_view_load_alternate_html(view_, screen.html.c_str(), uri.c_str(),
                                        FAILURE_SCREEN_ADDRESS);
    if (screen.retry_after) {
      watch_network();
      const auto milliseconds = static_cast<guint>(screen.retry_after->count());
      retry_source_ = g_timeout_add(milliseconds, on_retry_due, this);
    }
  }

  // Only once a screen waits for the network: a window whose pages load never asks the system.
  void watch_network() {
    if (monitor_ == nullptr) {
      monitor_ = g_network_monitor_get_default();
      g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
    }
  }

  // Reloading the screen loads the address it stands for, in the same history entry.
  void retry() {
    cancel_retry();
    webkit_web_view_reload(view_);
  }

  void cancel_retry() {
    if (retry_source_ != 0) {
      g_source_remove(retry_source_);
      retry_source_ = 0;
    }
  }

  void cancel_deferred_screen() {
    if (deferred_source_ != 0) {
      g_source_remove(deferred_source_);
      deferred_source_ = 0;
    }
    deferred_.reset();
  }

  // The screen's own document commits, then waits; any other document that commits has taken
  // its place, and with it the retry.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) {
      return;
    }
    auto* self = static_cast<LoadFailureWatch*>(data);
    if (self->screen_loading_) {
      self->screen_loading_ = false;
      return;
    }
    self->failures_in_row_ = 0;
    self->cancel_retry();
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer data) {
    if (!is_failure_to_show(error)) {
      return FALSE;
    }
    auto* self = static_cast<LoadFailureWatch*>(data);
    self->screen_loading_ = false;
    return self->answer(text_or_empty(uri), reason_of(error)) ? TRUE : FALSE;
  }

  // Never an exception for the certificate: the screen takes the place of the page.
  static gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                gpointer data) {
    auto* self = static_cast<LoadFailureWatch*>(data);
    self->screen_loading_ = false;
    return self->answer(text_or_empty(uri), LoadFailureReason::tls) ? TRUE : FALSE;
  }

  // A 5xx answer to the top document is a failure too; the screen comes once WebKit has dropped
  // the answer, outside the decision.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      return FALSE;
    }
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) == FALSE) {
      return FALSE;
    }
    auto* response = webkit_response_policy_decision_get_response(response_decision);
    const auto status = webkit_uri_response_get_status_code(response);
    if (status < SERVER_ERROR_FIRST || status >= SERVER_ERROR_END) {
      return FALSE;
    }
    auto* self = static_cast<LoadFailureWatch*>(data);
    const auto uri = text_or_empty(webkit_uri_response_get_uri(response));
    ++self->failures_in_row_;
    auto answer = self->answerer_(LoadFailure{.url = uri,
                                              .reason = LoadFailureReason::server_error,
                                              .failures_in_row = self->failures_in_row_});
    auto* screen = std::get_if<FailureScreen>(&answer);
    if (screen == nullptr) {
      return FALSE;  // the server's own page
    }
    webkit_policy_decision_ignore(decision);
    self->cancel_deferred_screen();
    self->deferred_ = DeferredScreen{std::move(*screen), uri};
    self->deferred_source_ = g_idle_add(on_deferred_screen_due, self);
    return TRUE;
  }

  static gboolean on_deferred_screen_due(gpointer data) {
    auto* self = static_cast<LoadFailureWatch*>(data);
    self->deferred_source_ = 0;
    if (auto deferred = std::exchange(self->deferred_, std::nullopt)) {
      self->show(std::move(deferred->screen), deferred->uri);
    }
    return G_SOURCE_REMOVE;
  }

  static void on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
      return;
    }
    auto* self = static_cast<LoadFailureWatch*>(data);
    self->screen_loading_ = false;
    (void)self->answer(text_or_empty(webkit_web_view_get_uri(view)),
                       LoadFailureReason::web_process_ended);
  }

  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto* self = static_cast<LoadFailureWatch*>(data);
    if (available != FALSE && self->retry_source_ != 0) {
      self->retry();
    }
  }

  static gboolean on_retry_due(gpointer data) {
    auto* self = static_cast<LoadFailureWatch*>(data);
    self->retry_source_ = 0;
    self->retry();
    return G_SOURCE_REMOVE;
  }

  struct DeferredScreen {
    FailureScreen screen;
    std::string uri;
  };

  WebKitWebView* view_;
  LoadFailureAnswerer answerer_;
  GNetworkMonitor* monitor_ = nullptr;  // the process's own, never released
  std::size_t failures_in_row_ = 0;
  bool screen_loading_ = false;
  guint retry_source_ = 0;  // set while a screen waits to retry
  std::optional<DeferredScreen> deferred_;
  guint deferred_source_ = 0;
};

}  // namespace

void watch_load_failures(WebKitWebView* view, LoadFailureAnswerer answerer) {
  auto* watch = new LoadFailureWatch(view, std::move(answerer));
  g_object_set_data_full(
      G_OBJECT(view), WATCH_KEY, watch,
      +[](gpointer p) { delete static_cast<LoadFailureWatch*>(p); });
}

}  // namespace veskaro::shell::gtk
