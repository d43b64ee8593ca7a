// Desktop notifications (org.freedesktop.Notifications on the session bus), for downloads and for
// pages. Every call is asynchronous: a slow or missing notification server never holds up the page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace veskaro::shell::gtk {

struct DesktopNotice {
  std::string summary;
  std::string body;  // plain text
  // What a click on the notice does; none: the notice offers no click.
  std::function<void()> on_click;
  std::string click_label;  // what servers that list actions call the click
  // The server took the notice away (the user dismissed it, it expired, or it was clicked).
  std::function<void()> on_closed;
};

// Identifies a notice the program has sent, for withdrawing it later.
using NoticeToken = std::uint64_t;

// Shows the notice with the product's name and icon.
NoticeToken show_desktop_notice(DesktopNotice notice);

// Takes the notice off the desktop if it is still there; its callbacks are not called again.
void withdraw_desktop_notice(NoticeToken token);

// "File downloaded" with the file's name; clicking the notification shows the file in its folder.
void notify_download_finished(const std::string& path);

// "Could not download" with the file's name (when known) and the reason.
void notify_download_failed(const std::string& name, const std::string& reason);

}  // namespace veskaro::shell::gtk
