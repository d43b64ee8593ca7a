// What the core asks of a window: navigating, showing, moving and sizing it, and reading its
// state back.
#include <string>

#include "win32_text.hpp"
#include "win32_window.hpp"

namespace veskaro::shell::win32 {

// Builds the platform error text as "cannot " + what + the HRESULT's text in brackets, so
// failure("navigate", done) reads "cannot navigate (…)".
Status Win32NativeWindow::failure(const std::string& what, HRESULT result) {
  return Error{ErrorKind::platform, "cannot " + what + " (" + hresult_text(result) + ")"};
}

// Turns a Win32 BOOL into a Status, taking the error from GetLastError. Callers pass
// any_result_is_fine for ShowWindow, whose FALSE only means the window was hidden before, so it
// never fails.
Status Win32NativeWindow::command(BOOL done, bool any_result_is_fine) {
  if (done == FALSE && !any_result_is_fine) {
    return Error{ErrorKind::platform, os_error_text(::GetLastError())};
  }
  return success();
}

// True only when every bit asked for is set, so a combined mask such as WS_OVERLAPPEDWINDOW needs
// all of its parts.
bool Win32NativeWindow::has_style(LONG_PTR bits) const {
  return (::GetWindowLongPtrW(window_, GWL_STYLE) & bits) == bits;
}

// Changes the stored style only; callers follow with SetWindowPos and SWP_FRAMECHANGED so the
// frame is redrawn to match.
void Win32NativeWindow::set_style_bits(LONG_PTR bits, bool on) const {
  LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
  style = on ? (style | bits) : (style & ~bits);
  ::SetWindowLongPtrW(window_, GWL_STYLE, style);
}

// Uses the window's current style, extended style and monitor scale, so the added frame matches
// its DPI.
void Win32NativeWindow::adjust_for_frame(RECT& area) const {
  add_frame(area, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)),
            static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE)), scale_factor());
}

Status Win32NativeWindow::navigate(const std::string& url) {
  // Before the web view exists, the address is kept for later; a second call replaces the first,
  // so only the last one is kept.
  if (!webview_) {
    pending_url_ = url;
    return success();
  }
  const HRESULT done = webview_->Navigate(widen(url).c_str());
  return SUCCEEDED(done) ? success() : failure("navigate", done);
}
Status Win32NativeWindow::show() {
  return command(::ShowWindow(window_, SW_SHOW), true);
}
Status Win32NativeWindow::unminimize() {
  if (::IsIconic(window_) != FALSE) {
    ::ShowWindow(window_, SW_RESTORE);
  }
  return success();
}
Status Win32NativeWindow::set_focus() {
  // A hidden or minimized window is left alone and still reports success.
  if (::IsWindowVisible(window_) == FALSE || ::IsIconic(window_) != FALSE) {
    return success();
  }
  // The window is brought forward only when it is not already there; the page gets keyboard focus
  // either way.
  if (::GetForegroundWindow() != window_) {
    ::SetForegroundWindow(window_);
    ::SetFocus(window_);
  }
  focus_page();
  return success();
}
Status Win32NativeWindow::maximize() {
  return command(::ShowWindow(window_, SW_MAXIMIZE), true);
}
Status Win32NativeWindow::set_fullscreen(bool fullscreen) {
  // A repeated request changes nothing, so the saved placement is not overwritten with the
  // full-screen one.
  if (fullscreen == fullscreen_) {
    return success();
  }
  fullscreen_ = fullscreen;
  if (fullscreen) {
    // GetWindowPlacement needs the length filled in first.
    saved_placement_.length = sizeof(saved_placement_);
    ::GetWindowPlacement(window_, &saved_placement_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    // The whole overlapped style goes, and the window then covers the full monitor rectangle, the
    // taskbar's area included.
    set_style_bits(WS_OVERLAPPEDWINDOW, false);
    const RECT& area = monitor.rcMonitor;
    ::SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    // The frame comes back only if the window is decorated, so leaving full screen keeps an
    // undecorated window undecorated.
    set_style_bits(WS_OVERLAPPEDWINDOW, decorated_);
    ::SetWindowPlacement(window_, &saved_placement_);
    ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  return success();
}
Status Win32NativeWindow::set_decorations(bool decorated) {
  decorated_ = decorated;
  // Only the caption and the sizing border change; the system menu and the minimize and maximize
  // bits stay as they were.
  set_style_bits(WS_CAPTION | WS_THICKFRAME, decorated);
  ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  return success();
}
Status Win32NativeWindow::set_outer_position(PhysicalPosition position) {
  return command(::SetWindowPos(window_, nullptr, position.x, position.y, 0, 0,
                                SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE),
                 false);
}
Status Win32NativeWindow::set_inner_size(PhysicalSize size) {
  // The client size is grown to an outer size. For example, 800×600 grows by the frame's thickness
  // at the monitor's scale before it is applied.
  RECT area{0, 0, static_cast<LONG>(size.width), static_cast<LONG>(size.height)};
  adjust_for_frame(area);
  return command(::SetWindowPos(window_, nullptr, 0, 0, area.right - area.left,
                                area.bottom - area.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE),
                 false);
}

std::string Win32NativeWindow::title() const {
  // The buffer has room for the terminator; it is then cut back to the reported length.
  const int length = ::GetWindowTextLengthW(window_);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::GetWindowTextW(window_, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return narrow(text);
}
PhysicalSize Win32NativeWindow::inner_size() const {
  RECT area{};
  ::GetClientRect(window_, &area);
  // The client rectangle starts at 0,0, so its right and bottom edges are the width and height.
  return {static_cast<std::uint32_t>(area.right), static_cast<std::uint32_t>(area.bottom)};
}
PhysicalPosition Win32NativeWindow::outer_position() const {
  RECT area{};
  ::GetWindowRect(window_, &area);
  return {area.left, area.top};
}
double Win32NativeWindow::scale_factor() const {
  // Uses the nearest monitor, so a window off every screen still gets a scale.
  return monitor_scale(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
}
bool Win32NativeWindow::is_maximized() const {
  return ::IsZoomed(window_) != FALSE;
}
bool Win32NativeWindow::is_minimized() const {
  return ::IsIconic(window_) != FALSE;
}
bool Win32NativeWindow::is_visible() const {
  return ::IsWindowVisible(window_) != FALSE;
}
bool Win32NativeWindow::is_decorated() const {
  return decorated_;
}
bool Win32NativeWindow::is_fullscreen() const {
  return fullscreen_;
}
PhysicalPosition Win32NativeWindow::inner_position() const {
  POINT origin{0, 0};
  ::ClientToScreen(window_, &origin);
  return {origin.x, origin.y};
}
PhysicalSize Win32NativeWindow::outer_size() const {
  RECT area{};
  ::GetWindowRect(window_, &area);
  return {static_cast<std::uint32_t>(area.right - area.left),
          static_cast<std::uint32_t>(area.bottom - area.top)};
}
Theme Win32NativeWindow::theme() const {
  // Reads the system preference on each call rather than the stored theme_.
  return system_app_theme();
}
bool Win32NativeWindow::is_focused() const {
  return ::GetForegroundWindow() == window_;
}
bool Win32NativeWindow::is_enabled() const {
  return ::IsWindowEnabled(window_) != FALSE;
}
bool Win32NativeWindow::is_resizable() const {
  return has_style(WS_THICKFRAME);
}
bool Win32NativeWindow::is_closable() const {
  return has_style(WS_SYSMENU);
}
bool Win32NativeWindow::is_maximizable() const {
  return has_style(WS_MAXIMIZEBOX);
}
bool Win32NativeWindow::is_minimizable() const {
  return has_style(WS_MINIMIZEBOX);
}
bool Win32NativeWindow::is_always_on_top() const {
  // Always-on-top lives in the extended style, not the style that has_style reads.
  return (::GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}
Status Win32NativeWindow::toggle_maximize() {
  return command(::ShowWindow(window_, is_maximized() ? SW_RESTORE : SW_MAXIMIZE), true);
}
Status Win32NativeWindow::toggle_devtools() {
  // Before the web view exists this is refused as unavailable rather than kept for later.
  if (!webview_) {
    return Error{ErrorKind::unavailable, "the web view is not ready"};
  }
  const HRESULT opened = webview_->OpenDevToolsWindow();
  return SUCCEEDED(opened) ? success() : failure("open the inspector", opened);
}

}  // namespace veskaro::shell::win32
