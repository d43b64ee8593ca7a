// Translates WebKit's download signals into the shell's download tracker.
#include "gtk_downloads.hpp"

#include <memory>
#include <string>

#include "../../src/downloads.hpp"
#include "gtk_download_strip.hpp"
#include "gtk_handle.hpp"
#include "gtk_notifications.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* kTrackerKey = "veskaro-download";
constexpr const char* kFailedKey = "veskaro-download-failed";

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

std::string default_download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder != nullptr ? folder : g_get_home_dir();
}

std::string download_url(WebKitDownload* download) {
  auto* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

detail::DownloadTracker* tracker_of(gpointer data) {
  return static_cast<detail::DownloadTracker*>(data);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const auto name = detail::safe_download_name(suggested != nullptr ? suggested : "");
  auto destination = tracker_of(data)->start(
      download_url(download), detail::unique_download_path(default_download_folder(), name));
  if (!destination) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, destination->c_str());
  return TRUE;
}

void on_failed(WebKitDownload* /*download*/, GError* /*error*/, gpointer data) {
  tracker_of(data)->fail();
}

// "finished" follows "failed" too; the tracker knows which it was.
void on_finished(WebKitDownload* download, gpointer data) {
  auto path = path_from_destination(webkit_download_get_destination(download));
  tracker_of(data)->finish(download_url(download),
                           path.empty() ? std::nullopt : std::optional<std::string>(path));
}

std::string file_name_of(WebKitDownload* download) {
  const auto path = path_from_destination(webkit_download_get_destination(download));
  if (path.empty()) {
    return {};
  }
  const GcharPtr name(g_path_get_basename(path.c_str()));
  return name.get();
}

// A download the user (or the window's handler) cancelled did not fail in any way worth a notice.
void on_failed_notify(WebKitDownload* download, GError* error, gpointer /*data*/) {
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
  if (error != nullptr &&
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    return;
  }
  notify_download_failed(file_name_of(download),
                         error != nullptr ? error->message : "the download failed");
}

void on_finished_notify(WebKitDownload* download, gpointer /*data*/) {
  if (g_object_get_data(G_OBJECT(download), kFailedKey) != nullptr) {
    return;
  }
  const auto path = path_from_destination(webkit_download_get_destination(download));
  if (!path.empty()) {
    notify_download_finished(path);
  }
}

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download,
                         gpointer /*data*/) {
  if (auto* window = GtkNativeWindow::from_view(webkit_download_get_web_view(download))) {
    // The strip and the notices first: the window's own tracking below may cancel the download.
    show_download_progress(download);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed_notify), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished_notify), nullptr);
    window->track_download(download);
  }
}

}  // namespace

void connect_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void GtkNativeWindow::track_download(WebKitDownload* download) {
  if (!on_download_) {
    return;
  }
  auto tracker = std::make_unique<detail::DownloadTracker>(label_, on_download_);
  auto* state = tracker.get();
  // The tracker lives exactly as long as the download object.
  g_object_set_data_full(
      G_OBJECT(download), kTrackerKey, tracker.release(),
      +[](gpointer p) { delete tracker_of(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

}  // namespace veskaro::shell::gtk
