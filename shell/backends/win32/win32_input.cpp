// The user's key and mouse button presses in the application's windows. The web view's input
// goes to windows of its own browser process, which this thread never sees, so presses are
// watched through the system's low-level input hooks while any window of ours exists, and
// count for the window that is in the foreground.
#include <array>

#include "win32_window.hpp"

namespace veskaro::shell::win32 {

namespace {

// Only touched on the event-loop thread, where the hooks are installed and called.
HHOOK keyboard_hook = nullptr;
HHOOK mouse_hook = nullptr;
int watching_windows = 0;

// The foreground window when it is one of ours.
Win32NativeWindow* foreground_window() {
  HWND root = ::GetAncestor(::GetForegroundWindow(), GA_ROOTOWNER);
  if (root == nullptr || ::GetWindowThreadProcessId(root, nullptr) != ::GetCurrentThreadId()) {
    return nullptr;
  }
  std::array<wchar_t, 64> name{};
  const int length = ::GetClassNameW(root, name.data(), static_cast<int>(name.size()));
  if (std::wstring_view(name.data(), static_cast<std::size_t>(length)) !=
      Win32NativeWindow::WINDOW_CLASS) {
    return nullptr;
  }
  return reinterpret_cast<Win32NativeWindow*>(::GetWindowLongPtrW(root, GWLP_USERDATA));
}

void count_press() {
  if (auto* window = foreground_window()) {
    window->report_user_press();
  }
}

LRESULT CALLBACK on_keyboard(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
    count_press();
  }
  return ::CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK on_mouse(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                            message == WM_MBUTTONDOWN || message == WM_XBUTTONDOWN)) {
    count_press();
  }
  return ::CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

void watch_user_presses() {
  if (watching_windows++ > 0) {
    return;
  }
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  // Without the hooks (a system that refuses them) no press is seen, as on an engine that
  // hides its input: the user-initiated new windows still count.
  keyboard_hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, &on_keyboard, module, 0);
  mouse_hook = ::SetWindowsHookExW(WH_MOUSE_LL, &on_mouse, module, 0);
}

void stop_watching_user_presses() {
  if (watching_windows == 0 || --watching_windows > 0) {
    return;
  }
  if (keyboard_hook != nullptr) {
    ::UnhookWindowsHookEx(keyboard_hook);
    keyboard_hook = nullptr;
  }
  if (mouse_hook != nullptr) {
    ::UnhookWindowsHookEx(mouse_hook);
    mouse_hook = nullptr;
  }
}

void Win32NativeWindow::report_user_press() {
  if (observer_.on_user_press) {
    observer_.on_user_press(settings_.label);
  }
}

}  // namespace veskaro::shell::win32
