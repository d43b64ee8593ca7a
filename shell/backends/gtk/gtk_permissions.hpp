// The permission answers the user gave, kept with the web view's profile.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace veskaro::shell::gtk {

// Keeps the answers in a file in the profile folder for every view of the context, and tells new
// web processes which sites may show notifications.
void attach_permission_memory(WebKitWebContext* context, const std::string& profile_folder);

}  // namespace veskaro::shell::gtk
