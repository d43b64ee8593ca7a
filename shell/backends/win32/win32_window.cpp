// The application window: a Win32 top-level window whose client area is a WebView2 controller.
// The controller comes asynchronously; navigations asked for before it exists wait for it.
#include "win32_window.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../src/page_channel.hpp"
#include "win32_com.hpp"
#include "win32_handle.hpp"
#include "win32_permissions.hpp"
#include "win32_text.hpp"
#include "win32_webview_events.hpp"

namespace veskaro::shell::win32 {

namespace {

constexpr double kBaseDpi = 96.0;
constexpr std::wstring_view kWindowClass = L"veskaro-window";

// The channel script's way to native code: WebView2's web messages, answered by id.
constexpr std::string_view kNativePost = R"js((() => {
  const webview = window.chrome.webview;
  const pending = new Map();
  let next = 0;
  webview.addEventListener("message", (event) => {
    const reply = event.data;
    if (!reply || reply.kind !== "veskaro-native-reply" || !pending.has(reply.id)) return;
    const { resolve, reject } = pending.get(reply.id);
    pending.delete(reply.id);
    if (reply.ok) resolve(reply.value); else reject(new Error(reply.error));
  });
  return (call) => new Promise((resolve, reject) => {
    const id = ++next;
    pending.set(id, { resolve, reject });
    webview.postMessage({ id, command: call.command, args: call.args });
  });
})())js";

using EnvironmentCompleted = ComCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                         HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted = ComCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                        HRESULT, ICoreWebView2Controller*>;
using ScriptAdded =
    ComCallback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;

COLORREF colour_ref(Colour colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// A Win32 icon from RGBA pixels (rows top to bottom); null when the image is incomplete.
HICON make_icon(const RgbaImage& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (pixels == 0 || image.pixels.size() != pixels * 4) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP colour = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (colour == nullptr) {
    return nullptr;
  }
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < pixels; ++i) {  // RGBA in, BGRA out
    out[i * 4 + 0] = image.pixels[i * 4 + 2];
    out[i * 4 + 1] = image.pixels[i * 4 + 1];
    out[i * 4 + 2] = image.pixels[i * 4 + 0];
    out[i * 4 + 3] = image.pixels[i * 4 + 3];
  }
  HBITMAP mask =
      ::CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(colour);
  ::DeleteObject(mask);
  return icon;
}

class Win32NativeWindow;

}  // namespace

double monitor_scale(HMONITOR monitor) {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  HMODULE shcore = ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto get_dpi = shcore == nullptr ? nullptr
                                         : reinterpret_cast<GetDpi>(reinterpret_cast<void*>(
                                               ::GetProcAddress(shcore, "GetDpiForMonitor")));
  UINT x = 0;
  UINT y = 0;
  if (get_dpi != nullptr && SUCCEEDED(get_dpi(monitor, 0, &x, &y)) && x != 0) {
    return static_cast<double>(x) / kBaseDpi;
  }
  return 1.0;
}

namespace {

class Win32NativeWindow final : public detail::NativeWindow, public PlatformWebview {
 public:
  Win32NativeWindow(WindowSettings settings, detail::WindowObserver observer)
      : settings_(std::move(settings)), observer_(std::move(observer)) {}
  Win32NativeWindow(const Win32NativeWindow&) = delete;
  Win32NativeWindow& operator=(const Win32NativeWindow&) = delete;
  Win32NativeWindow(Win32NativeWindow&&) = delete;
  Win32NativeWindow& operator=(Win32NativeWindow&&) = delete;
  ~Win32NativeWindow() override {
    if (controller_) {
      controller_->Close();
    }
    if (window_ != nullptr) {
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      ::DestroyWindow(window_);
    }
    if (icon_ != nullptr) {
      ::DestroyIcon(icon_);
    }
    if (brush_ != nullptr) {
      ::DeleteObject(brush_);
    }
  }

  Status open(const WindowContext& context, const std::vector<InitializationScript>& extra) {
    for (const auto& script : settings_.scripts) {
      scripts_.push_back(script.source);
    }
    for (const auto& script : extra) {
      scripts_.push_back(script.source);
    }
    scripts_.push_back(detail::page_channel_script(kNativePost));
    if (auto made = create_native(context); !made) {
      return made;
    }
    pending_url_ = std::string(settings_.url.href());
    const auto completed = ComPtr<EnvironmentCompleted>::adopt(
        EnvironmentCompleted::make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   [this](HRESULT result, ICoreWebView2Environment* environment) {
                                     return on_environment(result, environment);
                                   }));
    const HRESULT started =
        context.loader->create_environment(context.profile_folder, completed.get());
    if (FAILED(started)) {
      return Error{ErrorKind::unavailable,
                   "cannot start the web view (" + hresult_text(started) + ")"};
    }
    return wait_for_webview();
  }

  // --- NativeWindow --------------------------------------------------------------------------
  Status navigate(const std::string& url) override {
    if (!webview_) {
      pending_url_ = url;
      return success();
    }
    const HRESULT done = webview_->Navigate(widen(url).c_str());
    return SUCCEEDED(done) ? success() : failure("navigate", done);
  }
  Status show() override { return command(::ShowWindow(window_, SW_SHOW), true); }
  Status hide() override { return command(::ShowWindow(window_, SW_HIDE), true); }
  Status unminimize() override {
    if (::IsIconic(window_) != FALSE) {
      ::ShowWindow(window_, SW_RESTORE);
    }
    return success();
  }
  Status set_focus() override {
    if (::IsWindowVisible(window_) == FALSE || ::IsIconic(window_) != FALSE ||
        ::GetForegroundWindow() == window_) {
      return success();
    }
    ::SetForegroundWindow(window_);
    ::SetFocus(window_);
    return success();
  }
  Status maximize() override { return command(::ShowWindow(window_, SW_MAXIMIZE), true); }
  Status set_fullscreen(bool fullscreen) override {
    if (fullscreen == fullscreen_) {
      return success();
    }
    fullscreen_ = fullscreen;
    if (fullscreen) {
      saved_placement_.length = sizeof(saved_placement_);
      ::GetWindowPlacement(window_, &saved_placement_);
      MONITORINFO monitor{};
      monitor.cbSize = sizeof(monitor);
      ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
      set_style_bits(WS_OVERLAPPEDWINDOW, false);
      const RECT& area = monitor.rcMonitor;
      ::SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
      set_style_bits(WS_OVERLAPPEDWINDOW, decorated_);
      ::SetWindowPlacement(window_, &saved_placement_);
      ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    return success();
  }
  Status set_decorations(bool decorated) override {
    decorated_ = decorated;
    set_style_bits(WS_CAPTION | WS_THICKFRAME, decorated);
    ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    return success();
  }
  Status set_outer_position(PhysicalPosition position) override {
    return command(::SetWindowPos(window_, nullptr, position.x, position.y, 0, 0,
                                  SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE),
                   false);
  }
  Status set_inner_size(PhysicalSize size) override {
    RECT area{0, 0, static_cast<LONG>(size.width), static_cast<LONG>(size.height)};
    adjust_for_frame(area);
    return command(
        ::SetWindowPos(window_, nullptr, 0, 0, area.right - area.left, area.bottom - area.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE),
        false);
  }
  Status close() override { return command(::PostMessageW(window_, WM_CLOSE, 0, 0), false); }

  [[nodiscard]] std::string title() const override {
    const int length = ::GetWindowTextLengthW(window_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return narrow(text);
  }
  [[nodiscard]] PhysicalSize inner_size() const override {
    RECT area{};
    ::GetClientRect(window_, &area);
    return {static_cast<std::uint32_t>(area.right), static_cast<std::uint32_t>(area.bottom)};
  }
  [[nodiscard]] PhysicalPosition outer_position() const override {
    RECT area{};
    ::GetWindowRect(window_, &area);
    return {area.left, area.top};
  }
  [[nodiscard]] double scale_factor() const override {
    return monitor_scale(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
  }
  [[nodiscard]] bool is_maximized() const override { return ::IsZoomed(window_) != FALSE; }
  [[nodiscard]] bool is_minimized() const override { return ::IsIconic(window_) != FALSE; }
  [[nodiscard]] bool is_visible() const override { return ::IsWindowVisible(window_) != FALSE; }
  [[nodiscard]] bool is_decorated() const override { return decorated_; }
  [[nodiscard]] bool is_fullscreen() const override { return fullscreen_; }
  [[nodiscard]] PhysicalPosition inner_position() const override {
    POINT origin{0, 0};
    ::ClientToScreen(window_, &origin);
    return {origin.x, origin.y};
  }
  [[nodiscard]] PhysicalSize outer_size() const override {
    RECT area{};
    ::GetWindowRect(window_, &area);
    return {static_cast<std::uint32_t>(area.right - area.left),
            static_cast<std::uint32_t>(area.bottom - area.top)};
  }
  [[nodiscard]] Theme theme() const override { return Theme::light; }
  [[nodiscard]] bool is_focused() const override { return ::GetForegroundWindow() == window_; }
  [[nodiscard]] bool is_enabled() const override { return ::IsWindowEnabled(window_) != FALSE; }
  [[nodiscard]] bool is_resizable() const override { return has_style(WS_THICKFRAME); }
  [[nodiscard]] bool is_closable() const override { return has_style(WS_SYSMENU); }
  [[nodiscard]] bool is_maximizable() const override { return has_style(WS_MAXIMIZEBOX); }
  [[nodiscard]] bool is_minimizable() const override { return has_style(WS_MINIMIZEBOX); }
  [[nodiscard]] bool is_always_on_top() const override {
    return (::GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  }
  Status toggle_maximize() override {
    return command(::ShowWindow(window_, is_maximized() ? SW_RESTORE : SW_MAXIMIZE), true);
  }
  Status toggle_devtools() override {
    if (!webview_) {
      return Error{ErrorKind::unavailable, "the web view is not ready"};
    }
    const HRESULT opened = webview_->OpenDevToolsWindow();
    return SUCCEEDED(opened) ? success() : failure("open the inspector", opened);
  }
  Status post_page_message(std::string_view json) override {
    if (!webview_) {
      return Error{ErrorKind::unavailable, "the web view is not ready"};
    }
    const HRESULT posted = webview_->PostWebMessageAsJson(widen(json).c_str());
    return SUCCEEDED(posted) ? success() : failure("post a message", posted);
  }
  PlatformWebview& webview() override { return *this; }

  // --- PlatformWebview -----------------------------------------------------------------------
  Status add_permission_request_handler(PermissionHandler handler) override {
    if (!controller_) {
      return Error{ErrorKind::unavailable, "the web view is gone"};
    }
    return register_permission_handler(controller_.get(), environment_.get(), std::move(handler));
  }

 private:
  static Status failure(const std::string& what, HRESULT result) {
    return Error{ErrorKind::platform, "cannot " + what + " (" + hresult_text(result) + ")"};
  }
  static Status command(BOOL done, bool any_result_is_fine) {
    if (done == FALSE && !any_result_is_fine) {
      return Error{ErrorKind::platform, os_error_text(::GetLastError())};
    }
    return success();
  }
  [[nodiscard]] bool has_style(LONG_PTR bits) const {
    return (::GetWindowLongPtrW(window_, GWL_STYLE) & bits) == bits;
  }
  void set_style_bits(LONG_PTR bits, bool on) const {
    LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
    style = on ? (style | bits) : (style & ~bits);
    ::SetWindowLongPtrW(window_, GWL_STYLE, style);
  }
  void adjust_for_frame(RECT& area) const {
    ::AdjustWindowRectEx(&area, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE)));
  }

  // WebView2 creates its environment and controller asynchronously, on this thread's messages.
  // The window is handed out only with its web view, so every command reaches a real one.
  Status wait_for_webview() {
    MSG message{};
    while (!controller_ && SUCCEEDED(creation_result_)) {
      const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
      if (got <= 0) {
        ::PostQuitMessage(static_cast<int>(message.wParam));  // leave it to the main loop
        return Error{ErrorKind::unavailable, "the event loop ended while the web view was made"};
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (!controller_ || !webview_) {
      return Error{ErrorKind::unavailable,
                   "cannot create the web view (" + hresult_text(creation_result_) + ")"};
    }
    return success();
  }

  // The smallest outer size that keeps the minimum client area at this scale.
  void update_minimum(double scale, DWORD style = 0) {
    if (!settings_.min_inner_size) {
      return;
    }
    if (style == 0 && window_ != nullptr) {
      style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
    }
    RECT minimum{0, 0, static_cast<LONG>(settings_.min_inner_size->width * scale),
                 static_cast<LONG>(settings_.min_inner_size->height * scale)};
    ::AdjustWindowRectEx(&minimum, style, FALSE, 0);
    min_outer_ = POINT{minimum.right - minimum.left, minimum.bottom - minimum.top};
  }

  Status create_native(const WindowContext& context) {
    const Colour background = settings_.background_colour.value_or(Colour{});
    brush_ = ::CreateSolidBrush(colour_ref(background));
    icon_ = make_icon(settings_.icon.value_or(context.default_icon));
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &Win32NativeWindow::window_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass.data();
    ::RegisterClassExW(&window_class);  // fails harmlessly once registered

    // Logical sizes at the scale of the primary monitor, where the window is centred.
    const POINT origin{0, 0};
    HMONITOR monitor = ::MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
    const double scale = monitor_scale(monitor);
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT area{0, 0, 0, 0};
    if (settings_.inner_size) {
      area.right = static_cast<LONG>(settings_.inner_size->width * scale);
      area.bottom = static_cast<LONG>(settings_.inner_size->height * scale);
    }
    ::AdjustWindowRectEx(&area, style, FALSE, 0);
    update_minimum(scale, style);
    int width = settings_.inner_size ? area.right - area.left : CW_USEDEFAULT;
    int height = settings_.inner_size ? area.bottom - area.top : CW_USEDEFAULT;
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    if (settings_.center && settings_.inner_size) {
      MONITORINFO info{};
      info.cbSize = sizeof(info);
      ::GetMonitorInfoW(monitor, &info);
      const RECT& work = info.rcWork;
      x = work.left + ((work.right - work.left) - width) / 2;
      y = work.top + ((work.bottom - work.top) - height) / 2;
    }
    window_ = ::CreateWindowExW(0, kWindowClass.data(), widen(settings_.title).c_str(), style, x, y,
                                width, height, nullptr, nullptr, window_class.hInstance, this);
    if (window_ == nullptr) {
      return Error{ErrorKind::platform,
                   "cannot create the window: " + os_error_text(::GetLastError())};
    }
    ::SetClassLongPtrW(window_, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush_));
    if (icon_ != nullptr) {
      ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
      ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    }
    if (!settings_.resizable) {
      set_style_bits(WS_THICKFRAME | WS_MAXIMIZEBOX, false);
    }
    if (!settings_.decorations) {
      (void)set_decorations(false);
    }
    if (settings_.visible) {
      ::ShowWindow(window_, SW_SHOWNORMAL);
      ::UpdateWindow(window_);
    }
    return success();
  }

  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || environment == nullptr || window_ == nullptr) {
      creation_result_ = FAILED(result) ? result : E_UNEXPECTED;
      return S_OK;
    }
    environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
    const auto completed = ComPtr<ControllerCompleted>::adopt(
        ControllerCompleted::make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                  [this](HRESULT made, ICoreWebView2Controller* controller) {
                                    return on_controller(made, controller);
                                  }));
    if (const HRESULT started = environment->CreateCoreWebView2Controller(window_, completed.get());
        FAILED(started)) {
      creation_result_ = started;
    }
    return S_OK;
  }

  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || controller == nullptr || window_ == nullptr) {
      creation_result_ = FAILED(result) ? result : E_UNEXPECTED;
      return S_OK;
    }
    ComPtr<ICoreWebView2> webview;
    if (FAILED(controller->get_CoreWebView2(webview.put())) || !webview) {
      creation_result_ = E_UNEXPECTED;
      return S_OK;
    }
    webview_ = std::move(webview);
    ComPtr<ICoreWebView2Controller2> controller2;
    if (SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller2,
                                             reinterpret_cast<void**>(controller2.put())))) {
      const Colour colour = settings_.webview_background_colour.value_or(Colour{});
      controller2->put_DefaultBackgroundColor(
          COREWEBVIEW2_COLOR{colour.alpha, colour.red, colour.green, colour.blue});
    }
    ComPtr<ICoreWebView2Settings> view_settings;
    if (SUCCEEDED(webview_->get_Settings(view_settings.put())) && view_settings) {
      view_settings->put_IsZoomControlEnabled(settings_.zoom_hotkeys ? TRUE : FALSE);
      view_settings->put_AreDevToolsEnabled(settings_.devtools ? TRUE : FALSE);
    }
    for (const auto& script : scripts_) {
      webview_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr);
    }
    connect_events();
    controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
    resize_controller();
    if (pending_url_) {
      webview_->Navigate(widen(*std::exchange(pending_url_, std::nullopt)).c_str());
    }
    return S_OK;
  }

  void connect_events() {
    connect_webview_events(webview_.get(), WebviewEvents{.webview = WebviewInfo{settings_.label},
                                                         .on_new_window = settings_.on_new_window,
                                                         .on_download = settings_.on_download,
                                                         .answer = page_call_answer(),
                                                         .on_document_committed = [this] {
                                                           if (observer_.on_event) {
                                                             observer_.on_event(
                                                                 settings_.label,
                                                                 WindowDocumentCommitted{});
                                                           }
                                                         }});
  }

  // What a page's call gets: the application's answer, or the one refusal for every call.
  PageCallAnswer page_call_answer() {
    return [this](const PageCall& call) {
      return observer_.on_page_call ? observer_.on_page_call(settings_.label, call)
                                    : Result<std::string>(detail::refused_call(call.command));
    };
  }

  void resize_controller() {
    if (controller_) {
      RECT area{};
      ::GetClientRect(window_, &area);
      controller_->put_Bounds(area);
    }
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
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

  std::optional<LRESULT> handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_GETMINMAXINFO:
        if (min_outer_) {
          auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
          limits->ptMinTrackSize = *min_outer_;
        }
        return 0;
      case WM_DPICHANGED: {
        // Moved to a monitor of another scale: take the size the system suggests for it, and
        // keep the minimum in logical pixels.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        update_minimum(static_cast<double>(HIWORD(wparam)) / kBaseDpi);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_SIZE:
        resize_controller();
        if (observer_.on_event && wparam != SIZE_MINIMIZED) {
          observer_.on_event(settings_.label, WindowResized{inner_size()});
        }
        return std::nullopt;
      case WM_MOVE:
        if (observer_.on_event) {
          observer_.on_event(settings_.label, WindowMoved{outer_position()});
        }
        return std::nullopt;
      case WM_ACTIVATE:
        if (observer_.on_event) {
          observer_.on_event(settings_.label, WindowFocusChanged{LOWORD(wparam) != WA_INACTIVE});
        }
        return std::nullopt;
      case WM_CLOSE:
        if (!observer_.on_close_requested || observer_.on_close_requested(settings_.label)) {
          ::DestroyWindow(window_);
        }
        return 0;
      case WM_DESTROY: {
        // Later messages to this handle (WM_NCDESTROY) must not reach an object that is gone.
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        window_ = nullptr;
        if (controller_) {
          controller_->Close();
        }
        webview_.reset();
        controller_.reset();
        environment_.reset();
        if (observer_.on_destroyed) {
          observer_.on_destroyed(settings_.label);  // may free this object
        }
        return 0;
      }
      default:
        return std::nullopt;
    }
  }

  WindowSettings settings_;
  detail::WindowObserver observer_;
  std::vector<std::string> scripts_;
  HWND window_ = nullptr;
  HBRUSH brush_ = nullptr;
  HICON icon_ = nullptr;
  std::optional<POINT> min_outer_;
  bool decorated_ = true;
  bool fullscreen_ = false;
  WINDOWPLACEMENT saved_placement_{};
  std::optional<std::string> pending_url_;
  HRESULT creation_result_ = S_OK;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
};

}  // namespace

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

}  // namespace veskaro::shell::win32
