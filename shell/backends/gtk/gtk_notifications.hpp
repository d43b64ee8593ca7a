// Desktop notifications about downloads (org.freedesktop.Notifications on the session bus). Every
// call is asynchronous: a slow or missing notification server never holds up the page.
#pragma once

#include <string>

namespace veskaro::shell::gtk {

// "File downloaded" with the file's name; clicking the notification shows the file in its folder.
void notify_download_finished(const std::string& path);

// "Could not download" with the file's name (when known) and the reason.
void notify_download_failed(const std::string& name, const std::string& reason);

}  // namespace veskaro::shell::gtk
