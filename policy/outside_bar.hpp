// Which pages the main window marks as somebody else's, and what the mark says.
#pragma once

#include <optional>
#include <string_view>

#include "url/url.hpp"
#include "veskaro/shell/outside_bar.hpp"

namespace veskaro {

inline constexpr std::string_view OUTSIDE_BAR_RETURN_LABEL = "Вернуться на Veskaro";
inline constexpr std::string_view OUTSIDE_BAR_ACCESSIBLE_NAME = "Страница другого сайта";

// Pure: nothing for a page on one of the internal hosts (the site's and the sign-in hosts);
// for any other page, its origin as a person can trust it and a button back to `site`.
[[nodiscard]] std::optional<shell::OutsideBar> outside_bar_for(const url::Url& page,
                                                               const url::Url& site);

}  // namespace veskaro
