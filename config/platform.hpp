// The operating system this build runs on, as the page is told it.
#pragma once

#include <string_view>

namespace veskaro {

#if defined(_WIN32)
inline constexpr std::string_view OS_NAME = "windows";
#else
inline constexpr std::string_view OS_NAME = "linux";
#endif

}  // namespace veskaro
