/*
 * Answers WebView2's microphone and camera permission requests with a decision function supplied
 * by the window. register_permission_handler wraps that function in a reference-counted COM
 * handler, and its Invoke calls handle_permission_request for each request. A WebView2 call that
 * fails during a request goes back to WebView2 with the thread's error information restored.
 * During registration, a failure becomes an Error with a readable message. connect_permissions
 * ties all of this to the window's observer and its failure screen.
 */
#include "win32_permissions.hpp"

#include <oleauto.h>

#include <string>
#include <utility>

#include "win32_com.hpp"
#include "win32_handle.hpp"
#include "win32_text.hpp"
#include "win32_window.hpp"

namespace veskaro::shell::win32 {

namespace {

// The error information a failed call left on the thread, taken so it can be handed back.
ComPtr<IErrorInfo> take_error_info() {
  ComPtr<IErrorInfo> info;
  // GetErrorInfo gives S_FALSE when there is no information; any result but S_OK leaves the
  // pointer empty.
  if (::GetErrorInfo(0, info.put()) != S_OK) {
    info.reset();
  }
  return info;
}

// Hands the failure on to the caller of Invoke with the information that came with it.
HRESULT fail_with(HRESULT result, const ComPtr<IErrorInfo>& info) {
  ::SetErrorInfo(0, info.get());
  return result;
}

// The error information's description is used first. Without one, the system's message for the
// HRESULT takes its place, and the code is appended in either case.
std::string describe(HRESULT result, const ComPtr<IErrorInfo>& info) {
  std::string message;
  if (info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr) {
      message = narrow(description);
    }
    ::SysFreeString(description);
  }
  if (message.empty()) {
    message = system_message(static_cast<DWORD>(result));
  }
  return message + " (HRESULT " + hresult_text(result) + ")";
}

}  // namespace

HRESULT handle_permission_request(const PermissionHandler& decide, ICoreWebView2* /*sender*/,
                                  ICoreWebView2PermissionRequestedEventArgs* args) {
  if (args == nullptr) {
    return S_OK;
  }
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  // A failure while reading the request goes back to WebView2 along with its error information.
  if (const HRESULT read = args->get_PermissionKind(&kind); FAILED(read)) {
    return fail_with(read, take_error_info());
  }
  // Other kinds return without a state, so WebView2 handles them as it would on its own.
  if (kind != COREWEBVIEW2_PERMISSION_KIND_MICROPHONE &&
      kind != COREWEBVIEW2_PERMISSION_KIND_CAMERA) {
    return S_OK;
  }
  CoTaskText uri;
  if (const HRESULT read = args->get_Uri(uri.put()); FAILED(read)) {
    return fail_with(read, take_error_info());
  }
  // WebView2 puts the question itself, so the request cannot be answered with ask.
  PermissionRequest request;
  request.microphone = kind == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE;
  request.camera = kind == COREWEBVIEW2_PERMISSION_KIND_CAMERA;
  request.uri = narrow(uri.get());
  request.can_ask = false;
  // Without a decision function, the request is left to WebView2's own prompt.
  const auto answer = decide ? decide(request) : PermissionAnswer::leave_to_webview;
  // Only allow or deny sets a state. Any other answer returns without one, and WebView2 asks the
  // user itself.
  if (answer != PermissionAnswer::allow && answer != PermissionAnswer::deny) {
    return S_OK;
  }
  const auto state = answer == PermissionAnswer::allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                       : COREWEBVIEW2_PERMISSION_STATE_DENY;
  if (const HRESULT set = args->put_State(state); FAILED(set)) {
    return fail_with(set, take_error_info());
  }
  return S_OK;
}

PermissionRequestedHandler::PermissionRequestedHandler(PermissionHandler decide)
    : decide_(std::move(decide)) {}

HRESULT STDMETHODCALLTYPE PermissionRequestedHandler::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  if (IsEqualIID(iid, IID_IUnknown) ||
      IsEqualIID(iid, IID_ICoreWebView2PermissionRequestedEventHandler)) {
    *object = static_cast<ICoreWebView2PermissionRequestedEventHandler*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE PermissionRequestedHandler::AddRef() {
  return ++references_;
}

ULONG STDMETHODCALLTYPE PermissionRequestedHandler::Release() {
  const ULONG left = --references_;
  // The handler deletes itself on its last release, so it must be made with new, as
  // register_permission_handler does.
  if (left == 0) {
    delete this;
  }
  return left;
}

HRESULT STDMETHODCALLTYPE PermissionRequestedHandler::Invoke(
    ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) {
  return handle_permission_request(decide_, sender, args);
}

Status register_permission_handler(ICoreWebView2Controller* controller,
                                   ICoreWebView2Environment* environment, PermissionHandler decide,
                                   EventRegistrations* registrations) {
  const auto held_controller = ComPtr<ICoreWebView2Controller>::share(controller);
  const auto held_environment = ComPtr<ICoreWebView2Environment>::share(environment);
  // A null controller is reported as unavailable, with the message for E_POINTER.
  if (!held_controller) {
    return Error{ErrorKind::unavailable, describe(E_POINTER, {})};
  }
  ComPtr<ICoreWebView2> webview;
  if (const HRESULT got = held_controller->get_CoreWebView2(webview.put()); FAILED(got)) {
    return Error{ErrorKind::platform, describe(got, take_error_info())};
  }
  if (!webview) {
    return Error{ErrorKind::unavailable, describe(E_POINTER, {})};
  }
  // adopt takes the first reference; the web view takes its own when the handler is added.
  const auto handler =
      ComPtr<PermissionRequestedHandler>::adopt(new PermissionRequestedHandler(std::move(decide)));
  EventRegistrationToken token{};
  if (const HRESULT added = webview->add_PermissionRequested(handler.get(), &token);
      FAILED(added)) {
    return Error{ErrorKind::platform, describe(added, take_error_info())};
  } else if (registrations != nullptr) {
    registrations->keep(webview.get(), added, token, &ICoreWebView2::remove_PermissionRequested);
  }
  return success();
}

void Win32NativeWindow::connect_permissions() {
  // The window's own failure screen asks for nothing and is given nothing.
  auto decide = [this](const PermissionRequest& request) {
    // While the load-failure screen shows, every microphone or camera request is denied before the
    // observer is asked.
    if (load_failures_ && load_failures_->showing_screen()) {
      return PermissionAnswer::deny;
    }
    return observer_.on_permission_request
               ? observer_.on_permission_request(settings_.label, request)
               : PermissionAnswer::leave_to_webview;
  };
  const auto hooked = register_permission_handler(controller_.get(), environment_.get(),
                                                  std::move(decide), registrations_.get());
  // A failed hook is reported to the observer if it listens; the window goes on without the
  // handler.
  if (!hooked && observer_.on_permission_hook_failed) {
    observer_.on_permission_hook_failed(settings_.label, hooked.error());
  }
}

}  // namespace veskaro::shell::win32
