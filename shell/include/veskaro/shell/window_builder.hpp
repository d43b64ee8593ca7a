// Describes a window and its web view; build() creates both and starts loading.
#pragma once

#include <optional>
#include <string>

#include "url/url.hpp"
#include "veskaro/shell/configuration.hpp"
#include "veskaro/shell/geometry.hpp"
#include "veskaro/shell/load_failure.hpp"
#include "veskaro/shell/outside_bar.hpp"
#include "veskaro/shell/result.hpp"
#include "veskaro/shell/webview.hpp"
#include "veskaro/shell/window.hpp"

namespace veskaro::shell {

class AppHandle;

struct InitializationScript {
  std::string source;
  // Accepted for parity with engines that can limit a script to the top document. Every
  // backend runs document-start scripts in all frames, because the Windows web view has no
  // way to do otherwise and both platforms must behave alike.
  bool main_frame_only = false;
};

struct WindowSettings {
  std::string label;
  url::Url url;
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  bool center = false;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool devtools = false;
  bool zoom_hotkeys = false;
  std::optional<Colour> background_colour;
  std::optional<Colour> webview_background_colour;
  std::optional<RgbaImage> icon;
  std::vector<InitializationScript> scripts;
  NewWindowHandler on_new_window;
  DownloadHandler on_download;
  PermissionHandler on_permission_request;
  PermissionHookFailedHandler on_permission_hook_failed;
  LoadFailureHandler on_load_failure;
  OutsideBarRule outside_bar;
  NotificationGate notification_gate;
};

class WindowBuilder {
 public:
  WindowBuilder(AppHandle app, std::string label, url::Url url);

  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(LogicalSize size);
  WindowBuilder& min_inner_size(LogicalSize size);
  WindowBuilder& center();
  WindowBuilder& visible(bool visible);
  WindowBuilder& background_colour(Colour colour);
  WindowBuilder& webview_background_colour(Colour colour);
  WindowBuilder& zoom_hotkeys_enabled(bool enabled);
  WindowBuilder& devtools(bool enabled);
  WindowBuilder& icon(RgbaImage icon);
  WindowBuilder& initialization_script(std::string source, bool main_frame_only);
  WindowBuilder& on_new_window(NewWindowHandler handler);
  WindowBuilder& on_download(DownloadHandler handler);
  // Answers the web view's permission requests; without it every request stays with the web
  // view.
  WindowBuilder& on_permission_request(PermissionHandler handler);
  WindowBuilder& on_permission_hook_failed(PermissionHookFailedHandler handler);
  // Answers a top document that did not load; without it the engine shows its own error text.
  WindowBuilder& on_load_failure(LoadFailureHandler handler);
  // Decides, for each document the window commits, whether a bar above it says whose page it is.
  WindowBuilder& outside_bar(OutsideBarRule rule);
  // Decides whether each of a granted page's notifications reaches the desktop.
  WindowBuilder& notification_gate(NotificationGate gate);

  [[nodiscard]] const WindowSettings& settings() const noexcept { return settings_; }

  // Fails when the label is taken, the web view cannot be made, or off the event-loop thread.
  Result<Window> build();

 private:
  detail::Core* core_;
  WindowSettings settings_;
};

}  // namespace veskaro::shell
