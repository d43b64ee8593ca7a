// The user's language in what WebKit itself says: which language that is, and the words WebKit
// draws inside pages.
#pragma once

#include <webkit2/webkit2.h>

namespace veskaro::shell::gtk {

// Whether the user's most preferred language (the system's list) is Russian.
[[nodiscard]] bool user_prefers_russian();

// For a user who reads Russian, has each web process of `context` read WebKit's words from the
// program's fuller Russian catalogue (web_process/web_process_words.cpp), when the program has
// one beside its code; otherwise leaves WebKit's own catalogue. Call before the first web view.
void supply_web_process_words(WebKitWebContext* context);

}  // namespace veskaro::shell::gtk
