/*
 * Cancels, as it starts, every navigation of the web view's top document to an address the core's
 * window rule refuses, and lets the page receive files dragged from other programs.
 * guard_navigations adds one handler to the web view and passes its token to the registrations it
 * is given. allow_external_drop reaches the setting only through the fourth controller interface.
 */
#include "win32_navigation_guard.hpp"

#include "../../src/window_navigation.hpp"
#include "win32_com.hpp"
#include "win32_handle.hpp"
#include "win32_text.hpp"

namespace veskaro::shell::win32 {

namespace {

using NavigationStarting = ComCallback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                       ICoreWebView2NavigationStartingEventArgs*>;

// An address the engine cannot give is not loaded either.
HRESULT cancel_unless_allowed(ICoreWebView2NavigationStartingEventArgs* args) {
  // With no arguments there is nothing to read or cancel.
  if (args == nullptr) {
    return S_OK;
  }
  CoTaskText uri;
  const bool allowed =
      SUCCEEDED(args->get_Uri(uri.put())) && uri && detail::may_load_in_window(narrow(uri.get()));
  if (!allowed) {
    args->put_Cancel(TRUE);
  }
  return S_OK;
}

}  // namespace

void guard_navigations(ICoreWebView2* webview, EventRegistrations& registrations) {
  if (webview == nullptr) {
    return;
  }
  // adopt takes the reference that make returns; once added, the web view holds the handler
  // through its own registration.
  const auto guard = ComPtr<NavigationStarting>::adopt(
      NavigationStarting::make(IID_ICoreWebView2NavigationStartingEventHandler,
                               [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                 return cancel_unless_allowed(args);
                               }));
  EventRegistrationToken token{};
  // keep gets the add's result, the token and the matching remove, so the handler can be taken off
  // again later.
  registrations.keep(webview, webview->add_NavigationStarting(guard.get(), &token), token,
                     &ICoreWebView2::remove_NavigationStarting);
}

void allow_external_drop(ICoreWebView2Controller* controller) {
  ComPtr<ICoreWebView2Controller4> controller4;
  if (controller != nullptr &&
      SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller4,
                                           reinterpret_cast<void**>(controller4.put())))) {
    controller4->put_AllowExternalDrop(TRUE);
  }
}

}  // namespace veskaro::shell::win32
