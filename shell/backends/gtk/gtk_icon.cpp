#include "gtk_icon.hpp"

namespace veskaro::shell::gtk {

namespace {
constexpr int kBitsPerSample = 8;
constexpr int kBytesPerPixel = 4;
}  // namespace

bool is_complete(const RgbaImage& image) noexcept {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() ==
             std::size_t{image.width} * image.height * static_cast<std::size_t>(kBytesPerPixel);
}

GObjectPtr<GdkPixbuf> pixbuf_from(const RgbaImage& image) {
  const GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
  const auto width = static_cast<int>(image.width);
  return GObjectPtr<GdkPixbuf>(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, kBitsPerSample, width,
                                static_cast<int>(image.height), width * kBytesPerPixel));
}

}  // namespace veskaro::shell::gtk
