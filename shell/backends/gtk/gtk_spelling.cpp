/*
 * Collects the user's locale names from GLib, narrows them through
 * detail::spell_checking_languages, and gives WebKit the result as a null-terminated array of C
 * strings.
 */
#include "gtk_spelling.hpp"

#include <string>
#include <vector>

#include "../../src/spelling_languages.hpp"

namespace veskaro::shell::gtk {

void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string> user_languages;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    user_languages.emplace_back(*name);
  }
  const auto languages = detail::spell_checking_languages(user_languages);
  std::vector<const gchar*> names;
  // The pointers stay owned by `languages`, which lives until the function ends; the trailing
  // nullptr ends the array for WebKit.
  names.reserve(languages.size() + 1);
  for (const auto& language : languages) {
    names.push_back(language.c_str());
  }
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, names.data());
}

}  // namespace veskaro::shell::gtk
