// The default icon of every window the program shows, as raw pixels. The build derives them
// from the first image of resources/icons/icon.ico, so the window and the shipped icon match.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace veskaro {

// Width and height in pixels.
inline constexpr std::uint32_t WINDOW_ICON_SIZE = 32;
// RGBA, 8 bits per channel, rows top to bottom, no padding.
inline constexpr std::size_t WINDOW_ICON_BYTES =
    std::size_t{WINDOW_ICON_SIZE} * WINDOW_ICON_SIZE * 4;

extern const std::array<std::uint8_t, WINDOW_ICON_BYTES> WINDOW_ICON;

}  // namespace veskaro
