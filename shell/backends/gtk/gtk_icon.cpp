/*
 * Checks that an image's pixel buffer matches its size and wraps a copy of those pixels in a
 * GdkPixbuf. pixbuf_from reads width × height × 4 bytes, so an image should pass is_complete
 * first.
 */
#include "gtk_icon.hpp"

namespace veskaro::shell::gtk {

namespace {
constexpr int BITS_PER_SAMPLE = 8;
constexpr int BYTES_PER_PIXEL = 4;
}  // namespace

bool is_complete(const RgbaImage& image) noexcept {
  // A 2 × 3 image needs 2 × 3 × 4 = 24 bytes. The product is taken in size_t.
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() ==
             std::size_t{image.width} * image.height * static_cast<std::size_t>(BYTES_PER_PIXEL);
}

GObjectPtr<GdkPixbuf> pixbuf_from(const RgbaImage& image) {
  const GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
  const auto width = static_cast<int>(image.width);
  // Alpha is on, and the rowstride is width × 4, so rows carry no padding.
  return GObjectPtr<GdkPixbuf>(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, BITS_PER_SAMPLE, width,
                                static_cast<int>(image.height), width * BYTES_PER_PIXEL));
}

}  // namespace veskaro::shell::gtk
