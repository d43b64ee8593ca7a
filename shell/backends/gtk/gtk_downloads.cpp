// Translates WebKit's download signals and the user's presses into facts for the core, which
// runs the download gate and reports each download's end.
#include "gtk_downloads.hpp"

#include <glib/gstdio.h>

#include <memory>
#include <string>

#include "../../src/download_progress.hpp"
#include "../../src/downloads.hpp"
#include "../../src/engine_facts.hpp"
#include "gtk_download_strip.hpp"
#include "gtk_handle.hpp"
#include "gtk_notifications.hpp"
#include "gtk_window.hpp"
#include "veskaro/shell/diagnostics.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* FOLLOW_KEY = "veskaro-download";
// A download folder the program makes is the user's alone.
constexpr int DOWNLOAD_FOLDER_MODE = 0700;

// WebKit reports download destinations as file URIs in some versions and as paths in others.
std::string path_from_destination(const char* destination) {
  if (destination == nullptr) {
    return {};
  }
  if (g_str_has_prefix(destination, "file://") != FALSE) {
    const GcharPtr path(g_filename_from_uri(destination, nullptr, nullptr));
    return path ? std::string(path.get()) : std::string();
  }
  return destination;
}

std::string download_url(WebKitDownload* download) {
  auto* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

std::string default_download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  auto folder = detail::download_folder(
      configured != nullptr ? std::optional<std::string_view>(configured) : std::nullopt,
      g_get_home_dir());
  // An existing folder is left as it is; a failure shows as the download's own failure.
  (void)g_mkdir_with_parents(folder.c_str(), DOWNLOAD_FOLDER_MODE);
  return folder;
}

gboolean on_user_press(GtkWidget* view, GdkEvent* /*event*/, gpointer /*data*/) {
  if (auto* window = GtkNativeWindow::from_view(WEBKIT_WEB_VIEW(view))) {
    window->report_user_press();
  }
  return FALSE;  // the page still gets the event
}

// Where a download's facts go, kept on the download object for its life: the core outlives
// every download, the window may not.
struct DownloadFollow {
  detail::DownloadId id;
  detail::WindowObserver facts;
};

DownloadFollow* follow_of(gpointer data) {
  return static_cast<DownloadFollow*>(data);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const auto* follow = follow_of(data);
  if (!follow->facts.on_download_destination) {
    return FALSE;  // WebKit's own choice
  }
  const auto name = detail::safe_download_name(suggested != nullptr ? suggested : "");
  auto destination = follow->facts.on_download_destination(
      follow->id, detail::unique_download_path(default_download_folder(), name));
  if (!destination) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, destination->c_str());
  return TRUE;
}

void on_failed(WebKitDownload* /*download*/, GError* /*error*/, gpointer data) {
  const auto* follow = follow_of(data);
  if (follow->facts.on_download_failed) {
    follow->facts.on_download_failed(follow->id);
  }
}

// "finished" follows "failed" too; the core knows which it was.
void on_finished(WebKitDownload* download, gpointer data) {
  const auto* follow = follow_of(data);
  if (!follow->facts.on_download_finished) {
    return;
  }
  auto path = path_from_destination(webkit_download_get_destination(download));
  follow->facts.on_download_finished(
      follow->id, path.empty() ? std::nullopt : std::optional<std::string>(path));
}

std::string file_name_of(WebKitDownload* download) {
  const auto path = path_from_destination(webkit_download_get_destination(download));
  if (path.empty()) {
    return {};
  }
  const GcharPtr name(g_path_get_basename(path.c_str()));
  return name.get();
}

detail::DownloadFailure failure_of(const GError* error) {
  if (error != nullptr && error->domain == WEBKIT_DOWNLOAD_ERROR) {
    if (error->code == WEBKIT_DOWNLOAD_ERROR_NETWORK) {
      return detail::DownloadFailure::network;
    }
    if (error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION) {
      return detail::DownloadFailure::destination;
    }
  }
  return detail::DownloadFailure::other;
}

// A download the user (or the window's handler) cancelled did not fail in any way worth a notice.
// A finished one is revealed by the window's handler, which tells the user itself when it cannot.
void on_failed_notify(WebKitDownload* download, GError* error, gpointer /*data*/) {
  if (error != nullptr &&
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    return;
  }
  notify_download_failed(file_name_of(download),
                         std::string(detail::download_failure_reason(failure_of(error))));
}

// Downloads of views that are not the shell's (a page's own popup) are left to WebKit.
void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download,
                         gpointer /*data*/) {
  auto* window = GtkNativeWindow::from_view(webkit_download_get_web_view(download));
  if (window == nullptr) {
    return;
  }
  const auto id = window->report_download_started(download_url(download));
  if (!id) {
    webkit_download_cancel(download);
    return;
  }
  // The strip and the notices first: the window's handler may still cancel the download.
  show_download_progress(download);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed_notify), nullptr);
  window->track_download(download, *id);
}

}  // namespace

void connect_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void watch_user_presses(WebKitWebView* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_user_press), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_user_press), nullptr);
}

void GtkNativeWindow::report_user_press() {
  if (observer_.on_user_press) {
    observer_.on_user_press(label_);
  }
}

std::optional<detail::DownloadId> GtkNativeWindow::report_download_started(const std::string& url) {
  if (!observer_.on_download_started) {
    return std::nullopt;
  }
  return observer_.on_download_started(label_, url);
}

void GtkNativeWindow::track_download(WebKitDownload* download, detail::DownloadId id) {
  auto follow = std::make_unique<DownloadFollow>(DownloadFollow{.id = id, .facts = observer_});
  auto* state = follow.get();
  g_object_set_data_full(
      G_OBJECT(download), FOLLOW_KEY, follow.release(), +[](gpointer p) { delete follow_of(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

}  // namespace veskaro::shell::gtk
