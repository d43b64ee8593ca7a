// The site the program shows.
#pragma once

#include <string_view>

#include "url/url.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro {

// The site's home page; its host is the first of INTERNAL_HOSTS.
inline constexpr std::string_view SITE_URL = "https://veskaro.ru";

// Opens the failure report when the built-in address does not parse: a broken build, not a
// run-time case.
inline constexpr std::string_view SITE_URL_FAILURE_MESSAGE = "адрес сайта задан константой";

// The site's address as the web view loads it. The configuration parses it once; everything
// else reads the parsed address from there.
[[nodiscard]] shell::Result<url::Url> parse_site_url(std::string_view text = SITE_URL);

}  // namespace veskaro
