/*
 * A Window is a core pointer and a label, and each method looks up the native window by label at
 * the moment it runs. Commands go through send, which runs at once on the event-loop thread and is
 * posted there from any other thread. Reads go through query, which works only on that thread. A
 * window that is no longer there gives ErrorKind::not_found.
 */
#include "veskaro/shell/window.hpp"

#include <utility>

#include "core.hpp"

namespace veskaro::shell {

namespace {

Error window_gone(const std::string& label) {
  return Error{ErrorKind::not_found, "no window labelled '" + label + "'"};
}

// Runs a command against the native window, on the event-loop thread.
template <class Command>
Status send(detail::Core* core, const std::string& label, Command command) {
  // On the event-loop thread the command runs now, and its own Status is returned; a missing
  // window gives not_found.
  if (core->backend().on_main_thread()) {
    auto* native = core->find_window(label);
    return native == nullptr ? Status(window_gone(label)) : command(*native);
  }
  // Off that thread only the result of posting is returned. The window is looked up when the task
  // runs, and neither a window gone by then nor a failing command is reported. The label is copied
  // into the task.
  return core->backend().post([core, label, command = std::move(command)]() mutable {
    if (auto* native = core->find_window(label)) {
      (void)command(*native);
    }
  });
}

// Reads a value from the native window; only meaningful on the event-loop thread.
template <class Getter>
auto query(detail::Core* core, const std::string& label, Getter getter)
    -> Result<decltype(getter(std::declval<detail::NativeWindow&>()))> {
  // Reads are never posted, because their result would only exist later. A call from another
  // thread fails at once with not_allowed.
  if (!core->backend().on_main_thread()) {
    return Error{ErrorKind::not_allowed, "window state can only be read on the event-loop thread"};
  }
  auto* native = core->find_window(label);
  if (native == nullptr) {
    return window_gone(label);
  }
  return getter(*native);
}

}  // namespace

Status Window::navigate(const url::Url& url) const {
  // The URL's text is copied into the command, so a posted navigation does not depend on the
  // caller's Url object.
  return send(core_, label_, [text = std::string(url.href())](detail::NativeWindow& w) {
    return w.navigate(text);
  });
}
Status Window::show() const {
  return send(core_, label_, [](detail::NativeWindow& w) { return w.show(); });
}
Status Window::unminimize() const {
  return send(core_, label_, [](detail::NativeWindow& w) { return w.unminimize(); });
}
Status Window::set_focus() const {
  return send(core_, label_, [](detail::NativeWindow& w) { return w.set_focus(); });
}
Status Window::maximize() const {
  return send(core_, label_, [](detail::NativeWindow& w) { return w.maximize(); });
}
Status Window::set_fullscreen(bool fullscreen) const {
  return send(core_, label_,
              [fullscreen](detail::NativeWindow& w) { return w.set_fullscreen(fullscreen); });
}
Status Window::set_decorations(bool decorated) const {
  return send(core_, label_,
              [decorated](detail::NativeWindow& w) { return w.set_decorations(decorated); });
}
Status Window::set_outer_position(PhysicalPosition position) const {
  return send(core_, label_,
              [position](detail::NativeWindow& w) { return w.set_outer_position(position); });
}
Status Window::set_inner_size(PhysicalSize size) const {
  return send(core_, label_, [size](detail::NativeWindow& w) { return w.set_inner_size(size); });
}
Status Window::set_zoom(double zoom) const {
  return send(core_, label_, [zoom](detail::NativeWindow& w) { return w.set_zoom(zoom); });
}

// Like every read below, this fails with not_allowed unless it is called on the event-loop thread.
Result<PhysicalSize> Window::inner_size() const {
  return query(core_, label_, [](detail::NativeWindow& w) { return w.inner_size(); });
}
Result<PhysicalPosition> Window::outer_position() const {
  return query(core_, label_, [](detail::NativeWindow& w) { return w.outer_position(); });
}
Result<bool> Window::is_maximized() const {
  return query(core_, label_, [](detail::NativeWindow& w) { return w.is_maximized(); });
}
Result<bool> Window::is_minimized() const {
  return query(core_, label_, [](detail::NativeWindow& w) { return w.is_minimized(); });
}
Result<bool> Window::is_visible() const {
  return query(core_, label_, [](detail::NativeWindow& w) { return w.is_visible(); });
}
Result<bool> Window::is_decorated() const {
  return query(core_, label_, [](detail::NativeWindow& w) { return w.is_decorated(); });
}
Result<bool> Window::is_fullscreen() const {
  return query(core_, label_, [](detail::NativeWindow& w) { return w.is_fullscreen(); });
}
Result<double> Window::zoom() const {
  return query(core_, label_, [](detail::NativeWindow& w) { return w.zoom(); });
}

}  // namespace veskaro::shell
