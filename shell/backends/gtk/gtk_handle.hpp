// Owners for C objects of GLib, GObject and WebKit: one release per object, on every path, with
// no hand-written unref pairs.
#pragma once

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include "../../src/handle.hpp"

namespace veskaro::shell::gtk {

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

using GcharPtr = detail::Handle<gchar*, release::chars>;
template <class T>
using GObjectPtr = detail::Handle<T*, release::object>;
using GErrorPtr = detail::Handle<GError*, release::error>;
using GBytesPtr = detail::Handle<GBytes*, release::bytes>;
using GVariantPtr = detail::Handle<GVariant*, release::variant>;
using UserScriptPtr = detail::Handle<WebKitUserScript*, release::user_script>;

}  // namespace veskaro::shell::gtk
