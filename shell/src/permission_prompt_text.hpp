// What a permission prompt says: which site asks, as a person reads its address, and for what.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "veskaro/shell/webview.hpp"

namespace veskaro::shell::detail {

inline constexpr std::string_view PROMPT_ALLOW_LABEL = "Разрешить";
inline constexpr std::string_view PROMPT_DENY_LABEL = "Запретить";
// What assistive technology calls the prompt as a whole.
inline constexpr std::string_view PROMPT_ACCESSIBLE_NAME = "Запрос разрешения";

// The page's origin as a person can trust it: an internationalised host in Unicode only where it
// cannot pass for another name ("https://пример.рф:8443"), a long one shortened from the left
// with its registrable domain kept; the address itself when it has no host.
[[nodiscard]] std::string displayed_origin(std::string_view page_uri);

// "<origin> запрашивает: камера, микрофон". For storage access the embedded site that asks is
// named too, by its domain (shown as a person reads it).
[[nodiscard]] std::string permission_prompt_text(std::string_view page_uri,
                                                 const std::vector<PermissionKind>& kinds,
                                                 std::string_view embedded_domain = {});

}  // namespace veskaro::shell::detail
