// What a web view shows when its top document cannot be loaded: the application's answer (its
// own screen, retried on a timer and when the network comes back, or a reload) in place of the
// engine's own error page. The engine's facts (a navigation's address, the error page it
// committed, its error status) are translated here; the decision is the core's.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "veskaro/shell/load_failure.hpp"
#include "win32_event_registrations.hpp"
#include "win32_network_watch.hpp"
#include "win32_webview_events.hpp"

namespace veskaro::shell::win32 {

// The engine's error status as a reason every engine can report; nothing for an outcome that is
// no failure to show (a cancelled navigation, one the server asks credentials for).
[[nodiscard]] std::optional<LoadFailureReason> load_failure_reason(
    COREWEBVIEW2_WEB_ERROR_STATUS status);

// A document-start script that stays out of the failure screen: WebView2 runs such scripts in
// every document, and a document made from a string (the screen) is a top document at about:blank
// (its navigation starts as a data: address), which no page of the site is. The screen thus gets
// no bridge and no channel.
[[nodiscard]] std::string outside_failure_screen(std::string_view script);

class LoadFailureWatch {
 public:
  using Answerer = std::function<LoadFailureAnswer(const LoadFailure& failure)>;
  // The window's web view at the time of a retry (none while it is being made again).
  using CurrentWebview = std::function<ICoreWebView2*()>;

  // `window` carries the retry timer.
  LoadFailureWatch(HWND window, Answerer answerer, CurrentWebview webview);
  LoadFailureWatch(const LoadFailureWatch&) = delete;
  LoadFailureWatch& operator=(const LoadFailureWatch&) = delete;
  LoadFailureWatch(LoadFailureWatch&&) = delete;
  LoadFailureWatch& operator=(LoadFailureWatch&&) = delete;
  ~LoadFailureWatch();

  // Follows the web view's navigations; the registrations are kept with the window's others.
  void connect(ICoreWebView2* webview, EventRegistrations& registrations);

  // The address the window reports for a committed document: the failed one for the screen,
  // which stands in its place. Any other document ends the screen and its retry.
  [[nodiscard]] std::string document_committed(const DocumentCommit& commit);
  // The screen is the current document: it gets no page calls and no permission.
  [[nodiscard]] bool showing_screen() const { return on_screen_; }

 private:
  void navigation_started(std::uint64_t navigation, std::string address);
  void navigation_completed(ICoreWebView2* webview, std::uint64_t navigation, bool success,
                            COREWEBVIEW2_WEB_ERROR_STATUS status);
  void answer(ICoreWebView2* webview, const std::string& address, LoadFailureReason reason);
  void show(ICoreWebView2* webview, const FailureScreen& screen, const std::string& address);
  void retry();
  void schedule_retry(std::chrono::milliseconds delay);
  void cancel_retry();
  static void CALLBACK on_retry_due(HWND window, UINT message, UINT_PTR timer, DWORD time);

  HWND window_;
  Answerer answerer_;
  CurrentWebview webview_;
  // The address each navigation in flight goes to, and those that committed an error page.
  std::map<std::uint64_t, std::string> addresses_;
  std::set<std::uint64_t> error_pages_;
  std::size_t failures_in_row_ = 0;
  bool screen_requested_ = false;                   // the screen was asked for, not yet started
  std::optional<std::uint64_t> screen_navigation_;  // the screen's own navigation
  bool on_screen_ = false;
  std::string failed_address_;       // what the screen stands for
  std::string certificate_refused_;  // the address whose certificate was last refused
  bool retry_pending_ = false;
  // Made once a screen first waits to retry: a window whose pages load never asks the system.
  std::unique_ptr<NetworkWatch> network_;
};

}  // namespace veskaro::shell::win32
