// The window's life and its messages: making and ending it, its settings, and the geometry,
// focus and close requests it reports.
#include "win32_window.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "win32_taskbar.hpp"
#include "win32_text.hpp"
#include "win32_webview_events.hpp"

namespace veskaro::shell::win32 {

namespace {

// Scales are DPI divided by this, so 144 DPI gives 1.5 and 120 DPI gives 1.25.
constexpr double BASE_DPI = 96.0;
// Posted to the window: make its web view again, outside the engine's own event.
constexpr UINT REMAKE_WEBVIEW = WM_APP + 0x31;

COLORREF colour_ref(Colour colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// A Win32 icon from RGBA pixels (rows top to bottom); none when the image is incomplete.
IconHandle make_icon(const RgbaImage& image) {
  // The count is computed in size_t so width times height is not done in a narrower type. The
  // image needs exactly four bytes per pixel: a 16 by 16 icon needs 1024. An empty or mismatched
  // image yields an empty IconHandle.
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (pixels == 0 || image.pixels.size() != pixels * 4) {
    return {};
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = static_cast<LONG>(image.width);
  // A negative height makes the DIB top-down, matching the image's row order.
  header.bV5Height = -static_cast<LONG>(image.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  // With these masks each 32-bit pixel sits in memory as the bytes B, G, R, A, which is why the
  // loop below swaps red and blue.
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  // bits points at the section's own pixel memory, filled below. The screen DC is only needed for
  // the creation and is released at once.
  const BitmapHandle colour(::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                               DIB_RGB_COLORS, &bits, nullptr, 0));
  ::ReleaseDC(nullptr, screen);
  if (!colour) {
    return {};
  }
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < pixels; ++i) {  // RGBA in, BGRA out
    out[i * 4 + 0] = image.pixels[i * 4 + 2];
    out[i * 4 + 1] = image.pixels[i * 4 + 1];
    out[i * 4 + 2] = image.pixels[i * 4 + 0];
    out[i * 4 + 3] = image.pixels[i * 4 + 3];
  }
  // ICONINFO requires a mask bitmap; this monochrome one has the icon's size and no initial
  // contents.
  const BitmapHandle mask(
      ::CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr));
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour.get();
  info.hbmMask = mask.get();
  // CreateIconIndirect copies both bitmaps, so the two BitmapHandles may free theirs on return; on
  // failure the IconHandle holds null.
  return IconHandle(::CreateIconIndirect(&info));
}

}  // namespace

// GetDpiForMonitor is looked up at run time in System32's shcore.dll, with type 0, the effective
// DPI. Only the horizontal DPI is used. The scale falls back to 1.0 when the library or function
// is absent, the call fails or it reports zero.
double monitor_scale(HMONITOR monitor) {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  HMODULE shcore = ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto get_dpi = shcore == nullptr ? nullptr
                                         : reinterpret_cast<GetDpi>(reinterpret_cast<void*>(
                                               ::GetProcAddress(shcore, "GetDpiForMonitor")));
  UINT x = 0;
  UINT y = 0;
  if (get_dpi != nullptr && SUCCEEDED(get_dpi(monitor, 0, &x, &y)) && x != 0) {
    return static_cast<double>(x) / BASE_DPI;
  }
  return 1.0;
}

// Grows a client rectangle into the window rectangle, frame included, for the given scale and no
// menu. The newer function is looked up once, in a thread-safe static. When it is unavailable or
// fails, AdjustWindowRectEx sizes the frame at the system's DPI instead.
void add_frame(RECT& area, DWORD style, DWORD ex_style, double scale) {
  // Windows 10 1607 and later; before it the system frame does not follow the monitor.
  using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust_for_dpi = [] {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 == nullptr ? nullptr
                             : reinterpret_cast<AdjustForDpi>(reinterpret_cast<void*>(
                                   ::GetProcAddress(user32, "AdjustWindowRectExForDpi")));
  }();
  // Scale 1.25 gives 120 DPI, rounded to the nearest whole DPI.
  const auto dpi = static_cast<UINT>(std::lround(scale * BASE_DPI));
  if (adjust_for_dpi == nullptr || adjust_for_dpi(&area, style, FALSE, ex_style, dpi) == FALSE) {
    ::AdjustWindowRectEx(&area, style, FALSE, ex_style);
  }
}

// Rounds to the nearest pixel: 800 logical at 1.25 gives 1000, and 101 at 1.5 gives 151.5, so 152.
LONG physical_length(double logical, double scale) {
  return static_cast<LONG>(std::lround(logical * scale));
}

// The opener is not used. A window whose open fails is destroyed by its unique_ptr when the error
// is returned.
Result<std::unique_ptr<detail::NativeWindow>> create_native_window(
    const WindowContext& context, const WindowSettings& settings,
    const std::vector<InitializationScript>& extra_scripts, detail::WindowObserver observer,
    detail::NativeWindow* /*opener*/) {
  auto window = std::make_unique<Win32NativeWindow>(settings, std::move(observer));
  if (auto opened = window->open(context, extra_scripts); !opened) {
    return opened.error();
  }
  return std::unique_ptr<detail::NativeWindow>(std::move(window));
}

Win32NativeWindow::Win32NativeWindow(WindowSettings settings, detail::WindowObserver observer)
    : settings_(std::move(settings)), observer_(std::move(observer)) {}

// The web view goes first. A window still alive at this point has not had its WM_DESTROY, so its
// user data is cleared before DestroyWindow, and the messages that destruction sends no longer
// reach this object while it is being torn down.
Win32NativeWindow::~Win32NativeWindow() {
  drop_webview();
  if (window_ != nullptr) {
    // Its WM_DESTROY no longer reaches this object.
    stop_watching_user_presses();
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

// Scripts are gathered in order: the settings' scripts, then the extra ones, with the page
// channel's script last, each wrapped by outside_failure_screen. The context and theme are
// recorded before the window exists, and the start address is set just before the web view starts.
Status Win32NativeWindow::open(const WindowContext& context,
                               const std::vector<InitializationScript>& extra) {
  for (const auto& script : settings_.scripts) {
    scripts_.push_back(outside_failure_screen(script.source));
  }
  for (const auto& script : extra) {
    scripts_.push_back(outside_failure_screen(script.source));
  }
  scripts_.push_back(outside_failure_screen(page_channel_script()));
  context_ = context;
  theme_ = system_app_theme();
  if (auto made = create_native(context); !made) {
    return made;
  }
  pending_url_ = std::string(settings_.url.href());
  return start_webview(context);
}

// Turns the logical minimum inner size into a minimum outer size at the given scale, for
// WM_GETMINMAXINFO. A style of 0 means the window's current style is read. For example, a 400 by
// 300 minimum at 1.5 gives a 600 by 450 client area before the frame is added.
void Win32NativeWindow::update_minimum(double scale, DWORD style) {
  if (!settings_.min_inner_size) {
    return;
  }
  if (style == 0 && window_ != nullptr) {
    style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
  }
  RECT minimum{0, 0, physical_length(settings_.min_inner_size->width, scale),
               physical_length(settings_.min_inner_size->height, scale)};
  add_frame(minimum, style, 0, scale);
  min_outer_ = POINT{minimum.right - minimum.left, minimum.bottom - minimum.top};
}

// A missing background colour falls back to Colour{}, and a missing icon to the context's default.
// Registering the class again for a later window fails and is ignored.
Status Win32NativeWindow::create_native(const WindowContext& context) {
  const Colour background = settings_.background_colour.value_or(Colour{});
  brush_.reset(::CreateSolidBrush(colour_ref(background)));
  icon_ = make_icon(settings_.icon.value_or(context.default_icon));
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &Win32NativeWindow::window_procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = WINDOW_CLASS.data();
  ::RegisterClassExW(&window_class);  // fails harmlessly once registered

  // Logical sizes at the scale of the primary monitor, where the window is centred.
  const POINT origin{0, 0};
  HMONITOR monitor = ::MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
  const double scale = monitor_scale(monitor);
  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT area{0, 0, 0, 0};
  if (settings_.inner_size) {
    area.right = physical_length(settings_.inner_size->width, scale);
    area.bottom = physical_length(settings_.inner_size->height, scale);
  }
  add_frame(area, style, 0, scale);
  update_minimum(scale, style);
  int width = settings_.inner_size ? area.right - area.left : CW_USEDEFAULT;
  int height = settings_.inner_size ? area.bottom - area.top : CW_USEDEFAULT;
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  // Centring is done only with both center and an inner size. For example, a 1920-wide work area
  // and a 1000-wide window give x = 460 from the work area's left edge; otherwise the system picks
  // the place.
  if (settings_.center && settings_.inner_size) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(monitor, &info);
    const RECT& work = info.rcWork;
    x = work.left + ((work.right - work.left) - width) / 2;
    y = work.top + ((work.bottom - work.top) - height) / 2;
  }
  // this travels as the creation parameter and is stored at WM_NCCREATE; messages that come before
  // that find no pointer and go straight to DefWindowProcW.
  window_ = ::CreateWindowExW(0, WINDOW_CLASS.data(), widen(settings_.title).c_str(), style, x, y,
                              width, height, nullptr, nullptr, window_class.hInstance, this);
  if (window_ == nullptr) {
    return Error{ErrorKind::platform,
                 "cannot create the window: " + os_error_text(::GetLastError())};
  }
  watch_user_presses();
  // The window carries the process's identifier itself, which the taskbar reads first; only the
  // grouping depends on it.
  (void)set_window_taskbar_identifier(window_, context.taskbar_identifier);
  ::SetClassLongPtrW(window_, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush_.get()));
  if (icon_) {
    ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
    ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
  }
  // A fixed-size window loses both its sizing border and its maximise box.
  if (!settings_.resizable) {
    set_style_bits(WS_THICKFRAME | WS_MAXIMIZEBOX, false);
  }
  if (!settings_.decorations) {
    (void)set_decorations(false);
  }
  // Shown by the core once any saved place and size are applied.
  return success();
}

// After on_destroyed clears the pointer, every later message also takes the default path; a
// message that handle declines (nullopt) is passed to DefWindowProcW as well.
LRESULT CALLBACK Win32NativeWindow::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                     LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32NativeWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    if (const auto handled = self->handle(message, wparam, lparam)) {
      return *handled;
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// A value means the message is fully handled; nullopt lets default processing run too, as it does
// after the size, move, activation and setting-change notifications.
std::optional<LRESULT> Win32NativeWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO:
      // min_outer_ is set only when the settings give a minimum inner size; without one the limits
      // are left as they are.
      if (min_outer_) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize = *min_outer_;
      }
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: take the size the system suggests for it, and
      // keep the minimum in logical pixels.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // HIWORD of wparam is the new vertical DPI, so 144 gives a scale of 1.5; a style of 0 makes
      // update_minimum read the window's current style.
      update_minimum(static_cast<double>(HIWORD(wparam)) / BASE_DPI);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      resize_controller();
      // No resize is reported while the window is minimised.
      if (observer_.on_event && wparam != SIZE_MINIMIZED) {
        observer_.on_event(settings_.label, WindowResized{inner_size()});
      }
      return std::nullopt;
    case WM_MOVING:
      notify_moved();
      return std::nullopt;
    case WM_MOVE:
      notify_moved();
      if (observer_.on_event) {
        observer_.on_event(settings_.label, WindowMoved{outer_position()});
      }
      return std::nullopt;
    case WM_SETFOCUS:
      focus_page();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        focus_page();
      }
      if (observer_.on_event) {
        // Focused is true for both WA_ACTIVE and WA_CLICKACTIVE.
        observer_.on_event(settings_.label, WindowFocusChanged{LOWORD(wparam) != WA_INACTIVE});
      }
      return std::nullopt;
    case WM_CLOSE:
      // The window is destroyed when there is no close observer or the observer agrees; returning
      // 0 keeps DefWindowProcW from destroying it regardless.
      if (!observer_.on_close_requested || observer_.on_close_requested(settings_.label)) {
        ::DestroyWindow(window_);
      }
      return 0;
    case WM_SETTINGCHANGE:
      // Only a change that names the app theme is looked at, and on_theme_setting_changed reports
      // only when the theme really differs.
      if (names_app_theme_change(lparam)) {
        on_theme_setting_changed();
      }
      return std::nullopt;
    case REMAKE_WEBVIEW:
      remake_webview();
      return 0;
    case WM_DESTROY:
      on_destroyed();
      return 0;
    default:
      return std::nullopt;
  }
}

// The observer is told last because it may free this object; nothing touches a member after that
// call.
void Win32NativeWindow::on_destroyed() {
  stop_watching_user_presses();
  // Later messages to this handle (WM_NCDESTROY) must not reach an object that is gone.
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  window_ = nullptr;
  drop_webview();
  if (observer_.on_destroyed) {
    observer_.on_destroyed(settings_.label);  // may free this object
  }
}

void Win32NativeWindow::on_theme_setting_changed() {
  const Theme now = system_app_theme();
  if (now == theme_) {
    return;
  }
  theme_ = now;
  if (observer_.on_event) {
    observer_.on_event(settings_.label, WindowThemeChanged{now});
  }
}

void Win32NativeWindow::on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (!observer_.on_web_process_failed) {
    return;
  }
  // Browser exit maps to browser, render exit or unresponsiveness to renderer, and every other
  // kind to other.
  const auto failure = [kind] {
    switch (kind) {
      case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        return detail::WebProcessFailure::browser;
      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        return detail::WebProcessFailure::renderer;
      default:
        return detail::WebProcessFailure::other;
    }
  }();
  switch (observer_.on_web_process_failed(settings_.label, failure)) {
    case detail::WebProcessRecovery::remake_view:
      // Not from inside the engine's event: its web view is about to be closed.
      ::PostMessageW(window_, REMAKE_WEBVIEW, 0, 0);
      break;
    case detail::WebProcessRecovery::reload:
      if (webview_) {
        // A reload runs at once, and only while a web view exists.
        webview_->Reload();
      }
      break;
    case detail::WebProcessRecovery::none:
      break;
  }
}

void Win32NativeWindow::drop_webview() {
  // Registrations are removed before the controller closes, so no handler of this window runs
  // during the close. The objects are then released in order: web view, controller, environment.
  registrations_->remove_all();
  if (controller_) {
    controller_->Close();
  }
  webview_.reset();
  controller_.reset();
  environment_.reset();
}

// Does nothing once the window is gone. The new web view starts again at the settings' address,
// not at the last page shown. A start that fails at once clears remaking_, records E_FAIL and
// reports the lost web view.
void Win32NativeWindow::remake_webview() {
  if (window_ == nullptr) {
    return;
  }
  drop_webview();
  creation_result_ = S_OK;
  pending_url_ = std::string(settings_.url.href());
  remaking_ = true;
  if (const auto started = start_webview(context_); !started) {
    remaking_ = false;
    creation_result_ = E_FAIL;
    report_lost_webview(started.error());
  }
}

}  // namespace veskaro::shell::win32
