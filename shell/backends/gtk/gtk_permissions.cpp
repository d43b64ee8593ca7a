// Translates WebKit's permission requests into the shell's permission handlers.
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

PermissionRequest translate(WebKitWebView* view, WebKitPermissionRequest* request) {
  PermissionRequest translated;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    translated.microphone = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
    translated.camera = webkit_user_media_permission_is_for_video_device(media) != FALSE;
    translated.other = webkit_user_media_permission_is_for_display_device(media) != FALSE;
  } else {
    translated.other = true;
  }
  // WebKit gives the request no origin; the page that asks is the one the view shows.
  const char* uri = webkit_web_view_get_uri(view);
  translated.uri = uri != nullptr ? uri : "";
  return translated;
}

}  // namespace

Status GtkNativeWindow::add_permission_request_handler(PermissionHandler handler) {
  if (!alive()) {
    return Error{ErrorKind::unavailable, "the web view is gone"};
  }
  if (permission_handlers_.empty()) {
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  }
  permission_handlers_.push_back(std::move(handler));
  return success();
}

gboolean GtkNativeWindow::on_permission_request(WebKitWebView* view,
                                                WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const auto translated = translate(view, request);
  for (const auto& handler : self->permission_handlers_) {
    if (handler(translated) == PermissionAnswer::allow) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
  }
  // Left to WebKit's default handling.
  return FALSE;
}

}  // namespace veskaro::shell::gtk
