// Win32 + WebView2 backend: the only place that sees Win32, COM or WebView2 types.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "../../src/backend.hpp"
#include "win32_webview2_runtime.hpp"

namespace veskaro::shell::win32 {

class Win32Backend final : public detail::Backend {
 public:
  Win32Backend() = default;
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;
  Win32Backend(Win32Backend&&) = delete;
  Win32Backend& operator=(Win32Backend&&) = delete;

  Status initialise(const ShellConfiguration& configuration) override;
  [[nodiscard]] bool on_main_thread() const override;
  Result<std::unique_ptr<detail::NativeWindow>> create_window(
      const WindowSettings& settings, const std::vector<InitializationScript>& extra_scripts,
      detail::WindowObserver observer, detail::NativeWindow* opener) override;
  Result<std::vector<Monitor>> monitors() override;
  Result<PhysicalPosition> cursor_position() override;
  Result<std::string> user_folder(UserFolder folder) override;
  void set_activation_token(std::string token) override;
  Status open_url(std::string_view url) override;
  Status reveal_item_in_dir(std::string_view path) override;
  void run(std::function<void()> on_ready) override;
  void quit() override;
  Status post(std::function<void()> task) override;

 private:
  static LRESULT CALLBACK task_window_procedure(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam);

  bool com_initialised_ = false;
  // A message-only window whose queue carries tasks posted from any thread.
  HWND task_window_ = nullptr;
  std::atomic<bool> quitting_ = false;
  WebView2Loader loader_;
  std::wstring profile_folder_;
  std::string product_name_;
  std::wstring taskbar_identifier_;
  RgbaImage default_icon_;
};

}  // namespace veskaro::shell::win32
