/*
 * Decides at start whether this process is the first copy for the mutex's name or a later one.
 * claim_instance creates the named mutex. Its creator builds an InstanceGuard whose hidden window,
 * found by class and window name, takes WM_COPYDATA hand-offs and passes each decoded start to the
 * receiver. A later start finds that window, sends it this process's working directory and
 * arguments, and reports itself handed off. When no window is found or the text cannot be encoded,
 * it goes on as an ordinary copy. The guard keeps the mutex and window for the first copy's life.
 */
#include "win32_instance_lock.hpp"

#include <shellapi.h>

#include <string>
#include <utility>

#include "../../src/handoff.hpp"
#include "win32_text.hpp"

namespace veskaro::shell::win32 {

namespace {

// Extended styles for the receiving window: it takes no activation, has no taskbar button as a
// tool window, and lets mouse input through.
constexpr DWORD WINDOW_EX_STYLE =
    WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
// Replaces the WS_POPUP-only style the window is created with, once CreateWindowExW has returned.
constexpr LONG_PTR WINDOW_STYLE = WS_POPUP | WS_VISIBLE;

std::string current_directory() {
  // A zero-sized buffer makes the call return the size needed, counting the terminating NUL.
  const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) {
    return {};
  }
  std::wstring folder(needed, L'\0');
  const DWORD written = ::GetCurrentDirectoryW(needed, folder.data());
  // A result at or above needed means the directory grew between the two calls, so nothing is
  // returned rather than a cut path.
  if (written == 0 || written >= needed) {
    return {};
  }
  // written excludes the NUL: for a folder like C:\x, needed is 5 and written is 4.
  folder.resize(written);
  return narrow(folder);
}

// Asks every visible window of this thread but the receiving one to close, as if the user had
// clicked its close box, so each goes through its own closing steps.
void close_this_threads_windows(HWND receiving_window) {
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      +[](HWND window, LPARAM skip) -> BOOL {
        // The lambda is captureless so that it converts to a plain callback; the receiving window
        // comes in through the LPARAM instead.
        if (window != reinterpret_cast<HWND>(skip) && ::IsWindowVisible(window) != FALSE) {
          ::PostMessageW(window, WM_CLOSE, 0, 0);
        }
        // TRUE keeps the enumeration going over every window of the thread.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(receiving_window));
}

}  // namespace

// Private, so only listen builds a guard; window_ and window_class_ stay empty until listen fills
// them.
InstanceGuard::InstanceGuard(UniqueHandle mutex, HandoffReceiver receiver)
    : mutex_(std::move(mutex)), receiver_(std::move(receiver)) {}

// The destructor undoes only what exists, so a guard dropped by a failed listen is torn down
// correctly.
InstanceGuard::~InstanceGuard() {
  if (window_ != nullptr) {
    ::DestroyWindow(window_);
  }
  // The class is unregistered after the window is destroyed, because a class cannot be
  // unregistered while a window of it still exists.
  if (window_class_ != 0) {
    ::UnregisterClassW(MAKEINTATOM(window_class_), ::GetModuleHandleW(nullptr));
  }
}

Result<std::unique_ptr<InstanceGuard>> InstanceGuard::listen(const SingleInstanceNames& names,
                                                             UniqueHandle mutex,
                                                             HandoffReceiver receiver) {
  // Built with new because the constructor is private and make_unique could not reach it.
  std::unique_ptr<InstanceGuard> guard(new InstanceGuard(std::move(mutex), std::move(receiver)));
  const std::wstring class_name = widen(names.window_class);
  const std::wstring window_name = widen(names.window_name);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &InstanceGuard::window_procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name.c_str();
  guard->window_class_ = ::RegisterClassExW(&window_class);
  if (guard->window_class_ == 0) {
    return Error{ErrorKind::platform, "cannot register the single-instance window class: " +
                                          os_error_text(::GetLastError())};
  }
  // guard.get() becomes the creation parameter that window_procedure stores on WM_NCCREATE, so
  // later messages find this guard.
  guard->window_ =
      ::CreateWindowExW(WINDOW_EX_STYLE, class_name.c_str(), window_name.c_str(), WS_POPUP, 0, 0, 0,
                        0, nullptr, nullptr, window_class.hInstance, guard.get());
  if (guard->window_ == nullptr) {
    return Error{ErrorKind::platform,
                 "cannot create the single-instance window: " + os_error_text(::GetLastError())};
  }
  ::SetWindowLongPtrW(guard->window_, GWL_STYLE, WINDOW_STYLE);
  return guard;
}

LRESULT CALLBACK InstanceGuard::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam) {
  // WM_NCCREATE is the first message that carries the creation parameters; it then falls through
  // to DefWindowProcW, which lets creation go on.
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  } else if (message == WM_COPYDATA) {
    // A message arriving before WM_NCCREATE finds no guard and is refused.
    auto* guard = reinterpret_cast<InstanceGuard*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    // TRUE tells the sender, which waits in SendMessageW, that the hand-off was taken.
    return guard != nullptr && guard->receive(data) ? TRUE : FALSE;
  } else if (message == WM_CLOSE) {
    // Another program (the installer, before it replaces the files) asks this copy to end.
    close_this_threads_windows(window);
    // Returning 0 without DefWindowProcW keeps this window from being destroyed, so it can still
    // receive hand-offs.
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

bool InstanceGuard::receive(const COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != HANDOFF_COPYDATA_ID) {
    return false;
  }
  // Never past cbData, and a message without its NUL, or with no bytes at all, is dropped.
  auto start = detail::decode_windows_handoff(static_cast<const char*>(data->lpData), data->cbData);
  if (!start) {
    return false;
  }
  // The receiver runs inside the sender's SendMessageW, so the other process stays blocked until
  // it returns.
  receiver_(std::move(start).value());
  return true;
}

Result<InstanceClaim> claim_instance(const SingleInstanceNames& names, HandoffReceiver receiver) {
  // TRUE asks for ownership; if the mutex already exists, the call still returns a handle to it.
  UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, widen(names.mutex).c_str()));
  // Read at once, before any other call can overwrite it: ERROR_ALREADY_EXISTS alongside a valid
  // handle means another copy made the mutex.
  const DWORD created = ::GetLastError();
  if (!mutex) {
    return Error{ErrorKind::platform,
                 "cannot create the single-instance mutex: " + os_error_text(created)};
  }
  if (created != ERROR_ALREADY_EXISTS) {
    auto guard = InstanceGuard::listen(names, std::move(mutex), std::move(receiver));
    if (!guard) {
      return guard.error();
    }
    return InstanceClaim{.role = detail::InstanceRole::first, .guard = std::move(guard).value()};
  }
  // Both the class and the window name must match the guard's window.
  HWND running = ::FindWindowW(widen(names.window_class).c_str(), widen(names.window_name).c_str());
  if (running == nullptr) {
    // The running copy may not have its window yet. A default InstanceClaim reports role first
    // with no guard, and the mutex handle closes when this function returns.
    return InstanceClaim{};  // held but unreachable: go on as an ordinary copy
  }
  if (!send_handoff(running, this_start())) {
    return InstanceClaim{};
  }
  return InstanceClaim{.role = detail::InstanceRole::handed_off, .guard = nullptr};
}

detail::SecondInstance this_start() {
  detail::SecondInstance start;
  start.cwd = current_directory();
  int count = 0;
  // CommandLineToArgvW applies Windows quoting rules, and its array must be freed with LocalFree.
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments != nullptr) {
    for (int i = 0; i < count; ++i) {
      start.args.push_back(narrow(arguments[i]));
    }
    ::LocalFree(static_cast<HLOCAL>(arguments));
  }
  return start;
}

Status send_handoff(HWND window, const detail::SecondInstance& start) {
  auto text = detail::encode_windows_handoff(start);
  if (!text) {
    return text.error();
  }
  // The user started this copy, so it may pass the foreground on to the one it hands off to.
  DWORD running_process = 0;
  ::GetWindowThreadProcessId(window, &running_process);
  ::AllowSetForegroundWindow(running_process);
  // dwData marks the message for receive, and cbData is the encoded text's size in bytes.
  COPYDATASTRUCT data{};
  data.dwData = HANDOFF_COPYDATA_ID;
  data.cbData = static_cast<DWORD>(text->size());
  data.lpData = text->data();
  ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return success();
}

}  // namespace veskaro::shell::win32

namespace veskaro::shell::detail {

// The hand-off arrives inside a message sent to the receiving window; the receiver only queues.
Result<InstanceClaim> claim_application(const std::string& identifier, StartReceiver receiver) {
  // The StartReceiver's result is discarded, because the WM_COPYDATA reply is decided by receive
  // alone.
  auto claim = win32::claim_instance(
      single_instance_names(identifier),
      [receiver = std::move(receiver)](SecondInstance start) { (void)receiver(std::move(start)); });
  if (!claim) {
    return claim.error();
  }
  // The InstanceGuard is kept as the InstanceHold, so the mutex and window live as long as the
  // claim.
  return InstanceClaim{.role = claim->role, .hold = std::move(claim->guard)};
}

}  // namespace veskaro::shell::detail
