// The system reports interface changes on a thread of its own; the report is posted to a
// message-only window so that the window's code runs on its own thread, as every other event.
#include <winsock2.h>

#include <ws2ipdef.h>

#include <iphlpapi.h>
#include <netioapi.h>

#include "win32_network_watch.hpp"

#include <utility>

namespace veskaro::shell::win32 {

namespace {

constexpr UINT NETWORK_CHANGED = WM_APP + 0x41;

// On the system's thread: only hands the change over. A removed interface brings nothing back.
void CALLBACK on_interface_changed(PVOID context, PMIB_IPINTERFACE_ROW /*row*/,
                                   MIB_NOTIFICATION_TYPE type) {
  if (type == MibDeleteInstance) {
    return;
  }
  ::PostMessageW(static_cast<HWND>(context), NETWORK_CHANGED, 0, 0);
}

}  // namespace

NetworkWatch::NetworkWatch(std::function<void()> on_change) : on_change_(std::move(on_change)) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &NetworkWatch::window_procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = WINDOW_CLASS;
  ::RegisterClassExW(&window_class);  // fails harmlessly once registered
  messages_ = ::CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
  if (messages_ == nullptr) {
    return;
  }
  ::SetWindowLongPtrW(messages_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  HANDLE notification = nullptr;
  if (::NotifyIpInterfaceChange(AF_UNSPEC, &on_interface_changed, messages_, FALSE,
                                &notification) == NO_ERROR) {
    notification_ = notification;
  }
}

NetworkWatch::~NetworkWatch() {
  // Waits for a report in progress, so none is posted after the window goes.
  if (notification_ != nullptr) {
    ::CancelMibChangeNotify2(notification_);
  }
  if (messages_ != nullptr) {
    ::SetWindowLongPtrW(messages_, GWLP_USERDATA, 0);
    ::DestroyWindow(messages_);
  }
}

LRESULT CALLBACK NetworkWatch::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  if (message == NETWORK_CHANGED) {
    auto* self = reinterpret_cast<NetworkWatch*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && self->on_change_) {
      self->on_change_();
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace veskaro::shell::win32
