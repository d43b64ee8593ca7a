// The WebView2 loader (WebView2Loader.dll from the SDK, shipped beside the executable) and the
// check that the machine has the WebView2 runtime it loads.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <string>
#include <string_view>

#include "veskaro/shell/result.hpp"

namespace veskaro::shell::win32 {

// Microsoft's page for the runtime, linked from the missing-runtime dialog (the Windows installer
// reads it from here too).
inline constexpr std::wstring_view WEBVIEW2_DOWNLOAD_PAGE =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

class WebView2Loader {
 public:
  WebView2Loader() = default;
  WebView2Loader(const WebView2Loader&) = delete;
  WebView2Loader& operator=(const WebView2Loader&) = delete;
  WebView2Loader(WebView2Loader&& other) noexcept;
  WebView2Loader& operator=(WebView2Loader&& other) noexcept;
  ~WebView2Loader();

  // Loads the loader from the executable's folder (never from the search path) and checks that
  // a runtime is installed. A loader missing or unusable is a broken installation (not_found);
  // no installed runtime is unavailable.
  static Result<WebView2Loader> load();

  [[nodiscard]] explicit operator bool() const noexcept { return module_ != nullptr; }
  // The runtime's version text, for example "120.0.2210.91".
  [[nodiscard]] const std::string& runtime_version() const noexcept { return version_; }

  // Starts creating an environment whose profile lives in user_data_folder.
  HRESULT create_environment(
      const std::wstring& user_data_folder,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) const;

 private:
  HMODULE module_ = nullptr;
  decltype(&::CreateCoreWebView2EnvironmentWithOptions) create_ = nullptr;
  std::string version_;
};

// Tells the user, in a system dialog, what load() found: that the runtime is missing and where to
// get it, or that the installation is broken; returns when the user closes it.
void show_loader_failure_dialog(std::string_view title, const Error& failure);

}  // namespace veskaro::shell::win32
