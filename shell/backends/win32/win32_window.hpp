// The application window: a Win32 top-level window whose client area is a WebView2 controller.
// The class is defined here; its concerns live one per file, as in the GTK backend:
// win32_window.cpp (life, geometry and window messages), win32_window_commands.cpp (what the
// core asks of it), win32_webview.cpp (the view's making, settings and scripts, and its event
// registrations), win32_new_window.cpp, win32_downloads.cpp, win32_permissions.cpp,
// win32_page_channel.cpp, win32_navigation_guard.cpp, win32_load_failures.cpp (with
// win32_network_watch.cpp) and win32_outside_bar.cpp.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../src/backend.hpp"
#include "win32_com.hpp"
#include "win32_event_registrations.hpp"
#include "win32_handle.hpp"
#include "win32_load_failures.hpp"
#include "win32_outside_bar.hpp"
#include "win32_webview2_runtime.hpp"

namespace veskaro::shell::win32 {

// What every window shares: the loader, the web profile's folder, the default icon and the
// taskbar's grouping identifier.
struct WindowContext {
  const WebView2Loader* loader = nullptr;
  std::wstring profile_folder;
  RgbaImage default_icon;
  // The program's AppUserModelID, which each window carries too.
  std::wstring taskbar_identifier;
};

Result<std::unique_ptr<detail::NativeWindow>> create_native_window(
    const WindowContext& context, const WindowSettings& settings,
    const std::vector<InitializationScript>& extra_scripts, detail::WindowObserver observer,
    detail::NativeWindow* opener);

// The monitor's scale: its DPI over the 96 of a scale of 1.
[[nodiscard]] double monitor_scale(HMONITOR monitor);
// Grows a client rectangle to the window's outer one, with the frame as thick as it is at that
// scale.
void add_frame(RECT& area, DWORD style, DWORD ex_style, double scale);
// Logical pixels to physical ones at a scale, rounded.
[[nodiscard]] LONG physical_length(double logical, double scale);

// The system's light or dark preference for applications (win32_theme.cpp), and whether a
// WM_SETTINGCHANGE says that preference may have changed.
[[nodiscard]] Theme system_app_theme();
[[nodiscard]] bool names_app_theme_change(LPARAM setting);

// Presses in the application's windows reach the window in the foreground
// (win32_input.cpp); each window watches from its making to its end.
void watch_user_presses();
void stop_watching_user_presses();

// The window is handed out hidden while WebView2 creates its web view asynchronously, so the
// core can place and show it first; finish_opening() waits for the web view, and commands that
// need it before then are kept (the address to load) or refused.
class Win32NativeWindow final : public detail::NativeWindow {
 public:
  Win32NativeWindow(WindowSettings settings, detail::WindowObserver observer);
  Win32NativeWindow(const Win32NativeWindow&) = delete;
  Win32NativeWindow& operator=(const Win32NativeWindow&) = delete;
  Win32NativeWindow(Win32NativeWindow&&) = delete;
  Win32NativeWindow& operator=(Win32NativeWindow&&) = delete;
  ~Win32NativeWindow() override;

  // Creates the native window, hidden, and starts making its web view.
  Status open(const WindowContext& context, const std::vector<InitializationScript>& extra);
  // Waits for the web view; fails when it cannot be made or the window was closed first.
  Status finish_opening() override;

  // win32_window_commands.cpp
  Status navigate(const std::string& url) override;
  Status show() override;
  Status unminimize() override;
  Status set_focus() override;
  Status maximize() override;
  Status set_fullscreen(bool fullscreen) override;
  Status set_decorations(bool decorated) override;
  Status set_outer_position(PhysicalPosition position) override;
  Status set_inner_size(PhysicalSize size) override;
  [[nodiscard]] std::string title() const override;
  [[nodiscard]] PhysicalSize inner_size() const override;
  [[nodiscard]] PhysicalPosition outer_position() const override;
  [[nodiscard]] double scale_factor() const override;
  [[nodiscard]] bool is_maximized() const override;
  [[nodiscard]] bool is_minimized() const override;
  [[nodiscard]] bool is_visible() const override;
  [[nodiscard]] bool is_decorated() const override;
  [[nodiscard]] bool is_fullscreen() const override;
  [[nodiscard]] PhysicalPosition inner_position() const override;
  [[nodiscard]] PhysicalSize outer_size() const override;
  [[nodiscard]] Theme theme() const override;
  [[nodiscard]] bool is_focused() const override;
  [[nodiscard]] bool is_enabled() const override;
  [[nodiscard]] bool is_resizable() const override;
  [[nodiscard]] bool is_closable() const override;
  [[nodiscard]] bool is_maximizable() const override;
  [[nodiscard]] bool is_minimizable() const override;
  [[nodiscard]] bool is_always_on_top() const override;
  Status toggle_maximize() override;
  Status toggle_devtools() override;
  // win32_outside_bar.cpp
  Status show_outside_bar(const std::optional<OutsideBar>& bar) override;
  // win32_page_channel.cpp

  // win32_input.cpp: a key or mouse button press while this window is in the foreground.
  void report_user_press();

  static constexpr std::wstring_view WINDOW_CLASS = L"veskaro-window";

 private:
  // Window life and messages (win32_window.cpp).
  Status create_native(const WindowContext& context);
  // The smallest outer size that keeps the minimum client area at this scale.
  void update_minimum(double scale, DWORD style = 0);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  std::optional<LRESULT> handle(UINT message, WPARAM wparam, LPARAM lparam);
  void on_destroyed();

  // Style helpers for the commands (win32_window_commands.cpp).
  static Status failure(const std::string& what, HRESULT result);
  static Status command(BOOL done, bool any_result_is_fine);
  [[nodiscard]] bool has_style(LONG_PTR bits) const;
  void set_style_bits(LONG_PTR bits, bool on) const;
  void adjust_for_frame(RECT& area) const;

  // The web view (win32_webview.cpp).
  Status start_webview(const WindowContext& context);
  Status wait_for_webview();
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void configure_webview();
  void connect_events();
  // The engine's process ended: the core says how the site comes back.
  void on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // Removes the web view's handlers and closes it.
  void drop_webview();
  // Makes the web view again from a new environment and loads the site in it.
  void remake_webview();
  // Making the web view failed. Start-up waits for this outcome; a web view being made again
  // has nobody waiting, so the core hears that the window has lost it.
  void creation_failed(HRESULT result);
  void report_lost_webview(const Error& error);
  // The system's theme preference changed: the core hears of it when the theme is another.
  void on_theme_setting_changed();
  // win32_permissions.cpp: the web view's permission requests go to the core; a failure to hook
  // them is reported to it too.
  void connect_permissions();
  void resize_controller();
  [[nodiscard]] static std::string downloads_folder();
  // Keyboard focus goes on to the page, whose input lives in the engine's own window.
  void focus_page();
  // The engine places its pop-ups (menus, pickers) from the window's place on the screen.
  void notify_moved();

  WindowSettings settings_;
  detail::WindowObserver observer_;
  WindowContext context_;
  Theme theme_ = Theme::light;
  // Every handler registered on the current web view, removed when it goes.
  std::shared_ptr<EventRegistrations> registrations_ = std::make_shared<EventRegistrations>();
  std::vector<std::string> scripts_;
  HWND window_ = nullptr;
  BrushHandle brush_;
  IconHandle icon_;
  std::optional<POINT> min_outer_;
  bool decorated_ = true;
  bool fullscreen_ = false;
  WINDOWPLACEMENT saved_placement_{};
  std::optional<std::string> pending_url_;
  HRESULT creation_result_ = S_OK;
  // The web view is being made again after its engine ended.
  bool remaking_ = false;
  // The engine's completion handlers outlive a window closed before they are called.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  // Made with the first web view; they outlive a web view made again.
  std::unique_ptr<LoadFailureWatch> load_failures_;
  std::unique_ptr<OutsideBarView> outside_bar_;
};

}  // namespace veskaro::shell::win32
