// An owning handle for C objects of GLib, GObject and WebKit: one release per object, on every
// path, with no hand-written unref pairs.
#pragma once

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <utility>

namespace veskaro::shell::gtk {

template <class T, auto Release>
class Handle {
 public:
  Handle() noexcept = default;
  // Takes over one reference (or the allocation) the caller owns.
  explicit Handle(T* object) noexcept : object_(object) {}
  ~Handle() { reset(); }

  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.object_, nullptr));
    }
    return *this;
  }

  [[nodiscard]] T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Gives the reference back to the caller.
  [[nodiscard]] T* release() noexcept { return std::exchange(object_, nullptr); }
  void reset(T* object = nullptr) noexcept {
    if (object_ != nullptr) {
      Release(object_);
    }
    object_ = object;
  }

 private:
  T* object_ = nullptr;
};

namespace release {
inline void chars(gchar* text) noexcept {
  g_free(text);
}
inline void object(gpointer object) noexcept {
  g_object_unref(object);
}
inline void error(GError* error) noexcept {
  g_error_free(error);
}
inline void bytes(GBytes* bytes) noexcept {
  g_bytes_unref(bytes);
}
inline void variant(GVariant* variant) noexcept {
  g_variant_unref(variant);
}
inline void user_script(WebKitUserScript* script) noexcept {
  webkit_user_script_unref(script);
}
}  // namespace release

using GcharPtr = Handle<gchar, release::chars>;
template <class T>
using GObjectPtr = Handle<T, release::object>;
using GErrorPtr = Handle<GError, release::error>;
using GBytesPtr = Handle<GBytes, release::bytes>;
using GVariantPtr = Handle<GVariant, release::variant>;
using UserScriptPtr = Handle<WebKitUserScript, release::user_script>;

}  // namespace veskaro::shell::gtk
