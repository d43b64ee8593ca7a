// Hears from the system when its network interfaces change, on the thread that made the watch,
// so that a page that did not load is tried again as soon as the network may be back.
#pragma once

#include <windows.h>

#include <functional>

namespace veskaro::shell::win32 {

class NetworkWatch {
 public:
  // Starts listening; `on_change` runs on this thread, from its messages.
  explicit NetworkWatch(std::function<void()> on_change);
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;
  NetworkWatch(NetworkWatch&&) = delete;
  NetworkWatch& operator=(NetworkWatch&&) = delete;
  // Stops listening; no call of `on_change` comes after it.
  ~NetworkWatch();

  // False when the system would not report changes: the retry timer alone brings the page back.
  [[nodiscard]] bool listening() const { return notification_ != nullptr; }

  static constexpr const wchar_t* WINDOW_CLASS = L"veskaro-network-watch";

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::function<void()> on_change_;
  HWND messages_ = nullptr;  // message-only: where the system's thread hands the change over
  HANDLE notification_ = nullptr;
};

}  // namespace veskaro::shell::win32
