// Fixed facts about the one application window.
#pragma once

#include <cstdint>
#include <string_view>

namespace veskaro {

// The site's home page; its host is the first of INTERNAL_HOSTS.
inline constexpr std::string_view SITE_URL = "https://veskaro.ru";
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

}  // namespace veskaro
