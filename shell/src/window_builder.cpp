/*
 * Collects a window's settings through chained setters, then hands them to the core in build. Each
 * setter writes one field of settings_ and returns the builder, so calls can be chained in any
 * order. A later call to the same setter replaces the earlier value, except initialization_script,
 * which appends. build moves settings_ out, leaving the builder's settings moved-from.
 */
#include "veskaro/shell/window_builder.hpp"

#include <utility>

#include "core.hpp"
#include "veskaro/shell/application.hpp"

namespace veskaro::shell {

// Only the label and the address are constructor arguments. Every other setting keeps whatever
// settings_ starts with until a setter changes it.
WindowBuilder::WindowBuilder(AppHandle app, std::string label, url::Url url)
    : core_(detail::core_of(app)) {
  settings_.label = std::move(label);
  settings_.url = std::move(url);
}

WindowBuilder& WindowBuilder::title(std::string title) {
  settings_.title = std::move(title);
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(LogicalSize size) {
  settings_.inner_size = size;
  return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(LogicalSize size) {
  settings_.min_inner_size = size;
  return *this;
}
WindowBuilder& WindowBuilder::center() {
  settings_.center = true;
  return *this;
}
WindowBuilder& WindowBuilder::visible(bool visible) {
  settings_.visible = visible;
  return *this;
}
WindowBuilder& WindowBuilder::background_colour(Colour colour) {
  settings_.background_colour = colour;
  return *this;
}
WindowBuilder& WindowBuilder::webview_background_colour(Colour colour) {
  settings_.webview_background_colour = colour;
  return *this;
}
WindowBuilder& WindowBuilder::zoom_hotkeys_enabled(bool enabled) {
  settings_.zoom_hotkeys = enabled;
  return *this;
}
WindowBuilder& WindowBuilder::devtools(bool enabled) {
  settings_.devtools = enabled;
  return *this;
}
WindowBuilder& WindowBuilder::icon(RgbaImage icon) {
  settings_.icon = icon;
  return *this;
}
// Each call adds one more script, kept in call order, and stores main_frame_only alongside its
// source.
WindowBuilder& WindowBuilder::initialization_script(std::string source, bool main_frame_only) {
  settings_.scripts.push_back({std::move(source), main_frame_only});
  return *this;
}
WindowBuilder& WindowBuilder::on_new_window(NewWindowHandler handler) {
  settings_.on_new_window = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_download(DownloadHandler handler) {
  settings_.on_download = std::move(handler);
  return *this;
}

// The handler is moved into the settings; a later call replaces it.
WindowBuilder& WindowBuilder::on_permission_request(PermissionHandler handler) {
  settings_.on_permission_request = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::notification_gate(NotificationGate gate) {
  settings_.notification_gate = std::move(gate);
  return *this;
}

WindowBuilder& WindowBuilder::outside_bar(OutsideBarRule rule) {
  settings_.outside_bar = std::move(rule);
  return *this;
}

WindowBuilder& WindowBuilder::on_permission_hook_failed(PermissionHookFailedHandler handler) {
  settings_.on_permission_hook_failed = std::move(handler);
  return *this;
}

WindowBuilder& WindowBuilder::on_load_failure(LoadFailureHandler handler) {
  settings_.on_load_failure = std::move(handler);
  return *this;
}

// Creating the window, and any error in doing so, belong to the core's build_window; its Result is
// returned unchanged.
Result<Window> WindowBuilder::build() {
  return core_->build_window(std::move(settings_));
}

}  // namespace veskaro::shell
