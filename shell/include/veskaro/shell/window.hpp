// A handle to one of the application's windows, found by its label.
//
// Handles are cheap to copy. Every command looks the window up again, so a handle to a
// window that has closed reports an error instead of touching freed state.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "url/url.hpp"
#include "veskaro/shell/geometry.hpp"
#include "veskaro/shell/result.hpp"
#include "veskaro/shell/webview.hpp"

namespace veskaro::shell {

namespace detail {
class Core;
}

struct WindowResized {
  PhysicalSize size;
};
struct WindowMoved {
  PhysicalPosition position;
};
struct WindowCloseRequested {};
struct WindowDestroyed {};
struct WindowFocusChanged {
  bool focused = false;
};
// The web view committed a new top-level document: whatever the last page held is gone. Its
// address, as the engine gave it (empty when the engine gave none).
struct WindowDocumentCommitted {
  std::string url;
};
// The system's light or dark preference for applications changed.
struct WindowThemeChanged {
  Theme theme = Theme::light;
};
using WindowEvent = std::variant<WindowResized, WindowMoved, WindowCloseRequested, WindowDestroyed,
                                 WindowFocusChanged, WindowDocumentCommitted, WindowThemeChanged>;

class Window {
 public:
  Window(detail::Core* core, std::string label) : core_(core), label_(std::move(label)) {}

  [[nodiscard]] const std::string& label() const noexcept { return label_; }

  // Loads the URL's full text in the window's web view.
  Status navigate(const url::Url& url) const;
  Status show() const;
  Status unminimize() const;
  Status set_focus() const;
  Status maximize() const;
  Status set_fullscreen(bool fullscreen) const;
  Status set_decorations(bool decorated) const;
  Status set_outer_position(PhysicalPosition position) const;
  Status set_inner_size(PhysicalSize size) const;
  // The page zoom, 1.0 at 100 %.
  Status set_zoom(double zoom) const;

  [[nodiscard]] Result<PhysicalSize> inner_size() const;
  [[nodiscard]] Result<PhysicalPosition> outer_position() const;
  [[nodiscard]] Result<bool> is_maximized() const;
  [[nodiscard]] Result<bool> is_minimized() const;
  [[nodiscard]] Result<bool> is_visible() const;
  [[nodiscard]] Result<bool> is_decorated() const;
  [[nodiscard]] Result<bool> is_fullscreen() const;
  [[nodiscard]] Result<double> zoom() const;

 private:
  detail::Core* core_;
  std::string label_;
};

}  // namespace veskaro::shell
