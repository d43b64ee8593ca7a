// Which spelling dictionaries check what a user types into a page.
#pragma once

#include <string>
#include <vector>

namespace veskaro::shell::detail {

// The spelling dictionaries a window's editable fields use: the user's own languages (as the
// system lists them, most preferred first: "ru_RU.UTF-8", "ru_RU", "ru", "C"), then Russian and
// English, each once and as language_TERRITORY.
[[nodiscard]] std::vector<std::string> spell_checking_languages(
    const std::vector<std::string>& user_languages);

}  // namespace veskaro::shell::detail
