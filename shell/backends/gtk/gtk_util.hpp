// Owning wrappers for GLib memory, so early returns cannot leak.
#pragma once

#include <glib-object.h>

#include <memory>

namespace veskaro::shell::gtk {

// For gchar strings whose ownership GLib hands to the caller.
struct GFreeDeleter {
  void operator()(void* p) const noexcept { g_free(p); }
};
using GcharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// Drops one reference, so the held pointer must carry one the holder owns.
struct GObjectDeleter {
  void operator()(void* p) const noexcept {
    if (p != nullptr) {
      g_object_unref(p);
    }
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

// A GError needs g_error_free; g_free would leave its message allocated.
struct GErrorDeleter {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace veskaro::shell::gtk
