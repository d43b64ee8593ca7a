// Who the application is. Every other place reads these names; none repeats the values.
#pragma once

#include <string_view>

namespace veskaro {

inline constexpr std::string_view PRODUCT_NAME = "Veskaro";
inline constexpr std::string_view APP_VERSION = "1.0.3";
inline constexpr std::string_view APP_IDENTIFIER = "ru.veskaro.desktop";

// Read by the packaging (packaging/Packaging.cmake) for the Debian package and its files.
inline constexpr std::string_view PACKAGE_NAME = "veskaro-desktop";
inline constexpr std::string_view PACKAGE_DESCRIPTION = "Veskaro для Windows, macOS и Linux";

}  // namespace veskaro
