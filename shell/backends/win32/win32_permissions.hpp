// Camera and microphone requests of a WebView2 web view, handed to the core as facts and its
// answers carried out: the COM event handler and its registration.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <atomic>

#include "veskaro/shell/result.hpp"
#include "veskaro/shell/webview.hpp"
#include "win32_event_registrations.hpp"

namespace veskaro::shell::win32 {

// Acts on microphone and camera requests only: reads the requesting address (freeing WebView2's
// string at once), asks the decision, and sets the state to allow or deny when it says so; any
// other answer, and any other request, is left as the web view delivered it. A failing WebView2
// call's HRESULT is returned with its error information set back on the thread.
HRESULT handle_permission_request(const PermissionHandler& decide, ICoreWebView2* sender,
                                  ICoreWebView2PermissionRequestedEventArgs* args);

// The reference-counted event handler around handle_permission_request. Created with one
// reference; it keeps no reference to the sender or the arguments. COM interfaces have no
// virtual destructor by design: objects end through Release, never through delete on a base.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
class PermissionRequestedHandler final : public ICoreWebView2PermissionRequestedEventHandler {
 public:
  explicit PermissionRequestedHandler(PermissionHandler decide);
  PermissionRequestedHandler(const PermissionRequestedHandler&) = delete;
  PermissionRequestedHandler& operator=(const PermissionRequestedHandler&) = delete;
  PermissionRequestedHandler(PermissionRequestedHandler&&) = delete;
  PermissionRequestedHandler& operator=(PermissionRequestedHandler&&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                   ICoreWebView2PermissionRequestedEventArgs* args) override;

 private:
  ~PermissionRequestedHandler() = default;

  std::atomic<ULONG> references_{1};
  PermissionHandler decide_;
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Hooks the controller's web view. Takes a reference to the controller and one to the environment
// for the step and releases both when it ends; the registration is kept in `registrations` when
// given, for its removal, else it lasts as long as the web view. A failure's text shows the
// HRESULT and the COM error's message.
Status register_permission_handler(ICoreWebView2Controller* controller,
                                   ICoreWebView2Environment* environment, PermissionHandler decide,
                                   EventRegistrations* registrations = nullptr);

}  // namespace veskaro::shell::win32
