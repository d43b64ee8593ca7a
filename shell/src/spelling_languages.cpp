/*
 * Turns the system's list of user locales into spell-check dictionary names. Only bare
 * language_TERRITORY entries are kept, in the user's order, then the two defaults are appended. A
 * name already in the list is never added twice.
 */
#include "spelling_languages.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace veskaro::shell::detail {

namespace {

constexpr std::array<std::string_view, 2> DEFAULT_SPELLING_LANGUAGES = {"ru_RU", "en_US"};

bool is_lower_ascii(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= 'a' && c <= 'z'; });
}

bool is_upper_ascii(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// "ru_RU" and the like; not "ru", "ru_RU.UTF-8", "sr_RS@latin", "C" or "POSIX".
bool names_language_and_territory(std::string_view name) {
  // Splits at the first underscore. For example, "sr_RS@latin" gives the territory "RS@latin",
  // which fails the two-uppercase-letter test.
  const auto underscore = name.find('_');
  if (underscore == std::string_view::npos) {
    return false;
  }
  const auto language = name.substr(0, underscore);
  const auto territory = name.substr(underscore + 1);
  return (language.size() == 2 || language.size() == 3) && is_lower_ascii(language) &&
         territory.size() == 2 && is_upper_ascii(territory);
}

// Searching before adding keeps each name at its first position, so the user's preference order
// survives.
void add_once(std::vector<std::string>& languages, std::string_view name) {
  if (std::ranges::find(languages, name) == languages.end()) {
    languages.emplace_back(name);
  }
}

}  // namespace

std::vector<std::string> spell_checking_languages(const std::vector<std::string>& user_languages) {
  std::vector<std::string> languages;
  for (const auto& name : user_languages) {
    if (names_language_and_territory(name)) {
      add_once(languages, name);
    }
  }
  // The defaults come after the user's own names. For example, the user list {"en_US.UTF-8",
  // "en_US"} gives {"en_US", "ru_RU"}.
  for (const auto name : DEFAULT_SPELLING_LANGUAGES) {
    add_once(languages, name);
  }
  return languages;
}

}  // namespace veskaro::shell::detail
