/*
 * Watches a web view's navigations, keeping each one's address by navigation id, and when a top
 * navigation fails with a status worth showing it asks the application's answerer, then reloads or
 * navigates to the application's HTML failure screen. The screen's own navigation is recognised as
 * the first one to start after show() asks for it, so document_committed reports the failed
 * address for it, and any other commit ends the screen and its retry. Retries come from a Win32
 * timer whose id is the watch's address and from a NetworkWatch made on first need; both end in
 * retry(). Certificate errors are cancelled and the refused address remembered, so that the next
 * completion for that address counts as a TLS failure.
 */
#include "win32_load_failures.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <utility>
#include <variant>

#include "win32_com.hpp"
#include "win32_handle.hpp"
#include "win32_text.hpp"

namespace veskaro::shell::win32 {

namespace {

using NavigationStarting = ComCallback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                       ICoreWebView2NavigationStartingEventArgs*>;
using NavigationCompleted = ComCallback<ICoreWebView2NavigationCompletedEventHandler,
                                        ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>;
using CertificateError =
    ComCallback<ICoreWebView2ServerCertificateErrorDetectedEventHandler, ICoreWebView2*,
                ICoreWebView2ServerCertificateErrorDetectedEventArgs*>;

// The script that loads the failed address in place of the screen: the screen's history entry
// becomes the page's, so going back never returns to the screen.
std::wstring replace_screen_script(const std::string& address) {
  // The JSON dump quotes and escapes the address as a script string literal: an address a"b gives
  // location.replace("a\"b").
  return widen("location.replace(" + nlohmann::json(address).dump() + ")");
}

// Empty when there is no web view or its source cannot be read; navigation_completed uses this
// only for a navigation whose start it never saw.
std::string current_address(ICoreWebView2* webview) {
  CoTaskText source;
  if (webview == nullptr || FAILED(webview->get_Source(source.put())) || !source) {
    return {};
  }
  return narrow(source.get());
}

// A bad certificate is never the user's to accept: the request is cancelled, with no page of the
// engine's that offers to go on, and the address is handed over so that the navigation's end
// counts as a certificate failure whatever status the engine gives it.
void refuse_certificate_errors(ICoreWebView2* webview, EventRegistrations& registrations,
                               std::function<void(std::string address)> refused) {
  ComPtr<ICoreWebView2_14> webview14;
  // A runtime without ICoreWebView2_14 gets no handler, and TLS failures then come only from the
  // completion's error status.
  if (FAILED(webview->QueryInterface(IID_ICoreWebView2_14,
                                     reinterpret_cast<void**>(webview14.put())))) {
    return;
  }
  const auto refuse = ComPtr<CertificateError>::adopt(CertificateError::make(
      IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler,
      [refused = std::move(refused)](ICoreWebView2*,
                                     ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
        if (args == nullptr) {
          return S_OK;
        }
        // The request is cancelled even when its address cannot be read below.
        args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
        CoTaskText uri;
        // Only a readable address is recorded; without one the completion falls back to mapping
        // its status.
        if (SUCCEEDED(args->get_RequestUri(uri.put())) && uri) {
          refused(narrow(uri.get()));
        }
        return S_OK;
      }));
  EventRegistrationToken token{};
  // keep takes its own reference on webview14, so the local one can go at the end of this
  // function; the handler's creation reference in `refuse` is released there too, leaving the web
  // view's own while it is registered.
  registrations.keep(webview14.get(),
                     webview14->add_ServerCertificateErrorDetected(refuse.get(), &token), token,
                     &ICoreWebView2_14::remove_ServerCertificateErrorDetected);
}

}  // namespace

std::string outside_failure_screen(std::string_view script) {
  // Runs the script in any frame below the top one, or in a top document whose protocol is neither
  // about: nor data:. A top page at https: runs it, the screen at about:blank does not, and an
  // iframe at about:blank still does.
  std::string guarded =
      "if (window !== window.top || "
      "(location.protocol !== \"about:\" && location.protocol !== \"data:\")) {\n";
  guarded.append(script).append("\n}\n");
  return guarded;
}

std::optional<LoadFailureReason> load_failure_reason(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
      return LoadFailureReason::name_not_resolved;
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
      return LoadFailureReason::connection;
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
      return LoadFailureReason::timeout;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
      return LoadFailureReason::tls;
    case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return LoadFailureReason::server_error;
    // Cancelled navigations and those waiting for credentials map to nothing, so
    // navigation_completed answers none of them.
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED:
      return std::nullopt;
    // Any unlisted status, UNKNOWN among them, counts as other; navigation_completed drops UNKNOWN
    // unless an error page was committed.
    default:
      return LoadFailureReason::other;
  }
}

LoadFailureWatch::LoadFailureWatch(HWND window, Answerer answerer, CurrentWebview webview)
    : window_(window), answerer_(std::move(answerer)), webview_(std::move(webview)) {}

// Kills a pending timer, whose id is this object, so on_retry_due never reaches a destroyed watch.
LoadFailureWatch::~LoadFailureWatch() {
  cancel_retry();
}

void LoadFailureWatch::connect(ICoreWebView2* webview, EventRegistrations& registrations) {
  // Without a web view or an answerer nothing is registered, and failures keep the engine's own
  // error page.
  if (webview == nullptr || !answerer_) {
    return;
  }
  // A new web view starts with no navigation in flight and no screen.
  addresses_.clear();
  error_pages_.clear();
  screen_requested_ = false;
  screen_navigation_.reset();
  on_screen_ = false;
  // A retry pending for the previous web view would otherwise fire against the new one.
  cancel_retry();
  // One token is reused for each add: keep copies it into its removal before the next add
  // overwrites it.
  EventRegistrationToken token{};
  const auto starting = ComPtr<NavigationStarting>::adopt(NavigationStarting::make(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        UINT64 navigation = 0;
        CoTaskText uri;
        if (args != nullptr && SUCCEEDED(args->get_NavigationId(&navigation)) &&
            SUCCEEDED(args->get_Uri(uri.put()))) {
          // A null address is kept as empty, so the navigation id is still tracked.
          navigation_started(navigation, uri ? narrow(uri.get()) : std::string());
        }
        return S_OK;
      }));
  registrations.keep(webview, webview->add_NavigationStarting(starting.get(), &token), token,
                     &ICoreWebView2::remove_NavigationStarting);
  const auto completed = ComPtr<NavigationCompleted>::adopt(NavigationCompleted::make(
      IID_ICoreWebView2NavigationCompletedEventHandler,
      [this](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
        UINT64 navigation = 0;
        BOOL success = TRUE;
        COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        if (args != nullptr && SUCCEEDED(args->get_NavigationId(&navigation)) &&
            SUCCEEDED(args->get_IsSuccess(&success)) &&
            SUCCEEDED(args->get_WebErrorStatus(&status))) {
          navigation_completed(sender, navigation, success != FALSE, status);
        }
        return S_OK;
      }));
  registrations.keep(webview, webview->add_NavigationCompleted(completed.get(), &token), token,
                     &ICoreWebView2::remove_NavigationCompleted);
  refuse_certificate_errors(webview, registrations, [this](std::string address) {
    // Only the latest refused address is held; navigation_completed clears it at the next
    // completion.
    certificate_refused_ = std::move(address);
  });
}

void LoadFailureWatch::navigation_started(std::uint64_t navigation, std::string address) {
  // The first navigation started after show() asked for the screen is the screen's; it is kept
  // apart and never put in addresses_.
  if (screen_requested_) {
    screen_requested_ = false;
    screen_navigation_ = navigation;
    return;
  }
  // A repeated id has its address replaced, so its completion reports the last address it started
  // with.
  addresses_.insert_or_assign(navigation, std::move(address));
}

std::string LoadFailureWatch::document_committed(const DocumentCommit& commit) {
  if (screen_navigation_ && commit.navigation == *screen_navigation_) {
    on_screen_ = true;
    return failed_address_;
  }
  // Any other document ends the screen and stops its retry.
  on_screen_ = false;
  cancel_retry();
  if (commit.error_page) {
    // Marked so that navigation_completed knows the engine showed its own error page for this
    // navigation.
    error_pages_.insert(commit.navigation);
  } else {
    // A real page ends the run of failures: the next one is reported as the first.
    failures_in_row_ = 0;
  }
  return commit.address;
}

// A navigation whose failure the engine neither reported with an error page nor with a status
// that is one (a download, a page that answered nothing) is left as it is.
void LoadFailureWatch::navigation_completed(ICoreWebView2* webview, std::uint64_t navigation,
                                            bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  // The screen's own completion is ignored, so a screen that fails to load never asks for another
  // answer.
  if (screen_navigation_ && navigation == *screen_navigation_) {
    return;
  }
  const auto address = addresses_.find(navigation);
  std::string failed = address != addresses_.end() ? address->second : current_address(webview);
  // Both records are removed at every completion, successful or not, so neither grows over the
  // window's life.
  const bool error_page = error_pages_.erase(navigation) > 0;
  if (address != addresses_.end()) {
    addresses_.erase(address);
  }
  // The exchange clears the refused address at every completion; it marks this failure as TLS only
  // when the two addresses are equal.
  const bool certificate_refused = failed == std::exchange(certificate_refused_, {});
  if (success) {
    return;
  }
  if (certificate_refused) {
    answer(webview, failed, LoadFailureReason::tls);
    return;
  }
  const auto reason = load_failure_reason(status);
  // Example: TIMEOUT without an error page is answered as timeout; CONNECTION_ABORTED is answered
  // as connection only when an error page was committed.
  if (!reason || (!error_page && (status == COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED ||
                                  status == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN))) {
    return;
  }
  answer(webview, failed, *reason);
}

void LoadFailureWatch::answer(ICoreWebView2* webview, const std::string& address,
                              LoadFailureReason reason) {
  // Three failures with no ordinary page between them reach the answerer with failures_in_row set
  // to 3.
  ++failures_in_row_;
  const auto answer =
      answerer_(LoadFailure{.url = address, .reason = reason, .failures_in_row = failures_in_row_});
  // A reload drops any pending retry; an answer of any other kind leaves the engine's page as it
  // is.
  if (std::holds_alternative<ReloadPage>(answer)) {
    cancel_retry();
    webview->Reload();
  } else if (const auto* screen = std::get_if<FailureScreen>(&answer)) {
    show(webview, *screen, address);
  }
}

void LoadFailureWatch::show(ICoreWebView2* webview, const FailureScreen& screen,
                            const std::string& address) {
  cancel_retry();
  failed_address_ = address;
  // Set before NavigateToString so that navigation_started takes the next starting navigation as
  // the screen's; the old screen's id is forgotten so its late events do not match.
  screen_requested_ = true;
  screen_navigation_.reset();
  if (FAILED(webview->NavigateToString(widen(screen.html).c_str()))) {
    // If the navigation cannot start, the flag is cleared so the next unrelated navigation is not
    // taken for the screen.
    screen_requested_ = false;
    return;
  }
  // Without a delay the screen waits for no timer and no network change.
  if (screen.retry_after) {
    schedule_retry(*screen.retry_after);
  }
}

// The screen loads the address it stands for in its own place; a web view that cannot run the
// script navigates there instead.
void LoadFailureWatch::retry() {
  cancel_retry();
  // The web view may be absent while it is being made again; the retry is then dropped, with its
  // timer already killed.
  ICoreWebView2* webview = webview_ ? webview_() : nullptr;
  if (webview == nullptr || failed_address_.empty()) {
    return;
  }
  // ExecuteScript is given no completion handler: only the call's own result decides whether to
  // fall back to Navigate.
  if (on_screen_ &&
      SUCCEEDED(webview->ExecuteScript(replace_screen_script(failed_address_).c_str(), nullptr))) {
    return;
  }
  webview->Navigate(widen(failed_address_).c_str());
}

void LoadFailureWatch::schedule_retry(std::chrono::milliseconds delay) {
  // Made on the first retry a screen schedules; its callback retries only while a timer retry is
  // pending, so a network change without a waiting screen does nothing.
  if (!network_) {
    network_ = std::make_unique<NetworkWatch>([this] {
      if (retry_pending_) {
        retry();
      }
    });
  }
  // The delay's count in milliseconds, so 5 seconds becomes 5000.
  const auto milliseconds = static_cast<UINT>(delay.count());
  // Setting a timer with the same id on the same window replaces the earlier one; if SetTimer
  // fails, only the network watch can still bring the retry.
  retry_pending_ = ::SetTimer(window_, reinterpret_cast<UINT_PTR>(this), milliseconds,
                              &LoadFailureWatch::on_retry_due) != 0;
}

void LoadFailureWatch::cancel_retry() {
  if (retry_pending_) {
    ::KillTimer(window_, reinterpret_cast<UINT_PTR>(this));
    retry_pending_ = false;
  }
}

// The timer's id is the watch itself; the watch kills it before it goes.
void CALLBACK LoadFailureWatch::on_retry_due(HWND /*window*/, UINT /*message*/, UINT_PTR timer,
                                             DWORD /*time*/) {
  // retry() starts with cancel_retry(), which kills this timer, so a timer that would otherwise
  // repeat fires only once.
  auto* self = reinterpret_cast<LoadFailureWatch*>(timer);
  self->retry();
}

}  // namespace veskaro::shell::win32
