#include "gtk_present.hpp"

// Before Xlib, whose Status macro would break the shell's own Status.
#include "veskaro/shell/result.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>

namespace veskaro::shell::gtk {

namespace {

// Start-up notification ids end in "_TIME<timestamp>" when the launcher knew the user's event.
constexpr std::string_view STARTUP_TIME_MARK = "_TIME";

std::string& pending_token() {
  static std::string token;
  return token;
}

guint32 timestamp_in(std::string_view token) {
  const auto mark = token.rfind(STARTUP_TIME_MARK);
  if (mark == std::string_view::npos) {
    return GDK_CURRENT_TIME;
  }
  const auto digits = token.substr(mark + STARTUP_TIME_MARK.size());
  std::uint32_t time = GDK_CURRENT_TIME;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), time);
  const bool whole = parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size();
  return whole ? time : GDK_CURRENT_TIME;
}

guint32 current_server_time(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    return gdk_x11_get_server_time(gdk_window);
  }
#else
  (void)window;
#endif
  return GDK_CURRENT_TIME;
}

}  // namespace

void set_pending_activation_token(std::string token) {
  pending_token() = std::move(token);
}

void present_window(GtkWindow* window) {
  const std::string token = std::exchange(pending_token(), std::string());
  guint32 time = GDK_CURRENT_TIME;
  if (!token.empty()) {
    // Ends the desktop's start-up notification for this token and tags the window with it.
    gtk_window_set_startup_id(window, token.c_str());
    time = timestamp_in(token);
  }
  if (time == GDK_CURRENT_TIME) {
    // Only a realized window can ask its server for the time.
    gtk_widget_realize(GTK_WIDGET(window));
    time = current_server_time(window);
  }
  gtk_window_present_with_time(window, time);
}

}  // namespace veskaro::shell::gtk
