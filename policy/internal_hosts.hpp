// The hosts whose pages belong inside the application window, and the rule that classifies a URL.
#pragma once

#include <array>
#include <string_view>

#include "url/url.hpp"

namespace veskaro {

// Order matters: the page bridge script receives the list in this order.
inline constexpr std::array<std::string_view, 9> INTERNAL_HOSTS = {
    "veskaro.ru",       // the site itself
    "www.veskaro.ru",   //
    "api.veskaro.ru",   //
    "oauth.yandex.ru",  // Yandex sign-in
    "passport.yandex.ru",
    "id.vk.com",  // VK sign-in
    "oauth.vk.com",       "login.vk.com",
    "appleid.apple.com",  // Apple sign-in
};

// True when the URL is http or https on exactly one of INTERNAL_HOSTS. Pure; never allocates.
[[nodiscard]] bool is_internal_url(const url::Url& url) noexcept;

}  // namespace veskaro
