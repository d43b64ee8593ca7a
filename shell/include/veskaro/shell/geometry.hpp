// Sizes, positions and colours used by windows. Physical pixels are device pixels;
// logical pixels are scaled by the display's scale factor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veskaro::shell {

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct Monitor {
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
  bool primary = false;
  std::string name{};  // the output's name as the system reports it; may be empty
};

// Light or dark, as the desktop's preference and the window's theme say.
enum class Theme : std::uint8_t { light, dark };

// The theme's name as pages read it.
[[nodiscard]] constexpr std::string_view theme_name(Theme theme) {
  return theme == Theme::dark ? "dark" : "light";
}

// Four 8-bit channels: red, green, blue, alpha.
struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  friend bool operator==(const Colour&, const Colour&) = default;
};

}  // namespace veskaro::shell
