// New-window requests of the web view: every one is handled here, so the web view opens no
// window of its own.
#include <string>

#include "../../src/new_window.hpp"
#include "win32_handle.hpp"
#include "win32_text.hpp"
#include "win32_webview_events.hpp"

namespace veskaro::shell::win32 {

HRESULT handle_new_window_request(ICoreWebView2NewWindowRequestedEventArgs* args,
                                  const std::string& label, const detail::WindowObserver& facts) {
  if (args == nullptr) {
    return S_OK;
  }
  args->put_Handled(TRUE);
  CoTaskText uri;
  if (FAILED(args->get_Uri(uri.put()))) {
    return S_OK;
  }
  const std::string address = narrow(uri.get());
  BOOL user_initiated = FALSE;
  if (FAILED(args->get_IsUserInitiated(&user_initiated))) {
    user_initiated = FALSE;
  }
  // The web view opens no window of its own, whatever the answer.
  if (facts.on_new_window_request) {
    (void)facts.on_new_window_request(label, address, user_initiated != FALSE);
  }
  return S_OK;
}

}  // namespace veskaro::shell::win32
