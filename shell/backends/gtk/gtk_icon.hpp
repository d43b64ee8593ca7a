// Window icons from raw pixels.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gtk_handle.hpp"
#include "veskaro/shell/configuration.hpp"

namespace veskaro::shell::gtk {

// True when the image has a size and exactly the pixels that size needs.
[[nodiscard]] bool is_complete(const RgbaImage& image) noexcept;
// A pixbuf over a copy of the image's pixels.
[[nodiscard]] GObjectPtr<GdkPixbuf> pixbuf_from(const RgbaImage& image);

}  // namespace veskaro::shell::gtk
