// The application window: a Win32 top-level window hosting a WebView2 controller.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "../../src/backend.hpp"
#include "win32_webview2_runtime.hpp"

namespace veskaro::shell::win32 {

// What every window shares: the loader and the web profile's folder.
struct WindowContext {
  const WebView2Loader* loader = nullptr;
  std::wstring profile_folder;
  RgbaImage default_icon;
};

Result<std::unique_ptr<detail::NativeWindow>> create_native_window(
    const WindowContext& context, const WindowSettings& settings,
    const std::vector<InitializationScript>& extra_scripts, detail::WindowObserver observer,
    detail::NativeWindow* opener);

// The monitor's scale: its DPI over the 96 of a scale of 1.
[[nodiscard]] double monitor_scale(HMONITOR monitor);

}  // namespace veskaro::shell::win32
