// Spell-checking of what the user types into pages.
#pragma once

#include <webkit2/webkit2.h>

namespace veskaro::shell::gtk {

// Marks misspelt words in editable fields, in the user's languages and in Russian and English
// (spelling_languages.hpp); dictionaries that are not installed are left out by WebKit.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace veskaro::shell::gtk
