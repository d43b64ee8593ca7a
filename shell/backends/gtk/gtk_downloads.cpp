// Translates WebKit's download signals into the shell's download tracker.
#include "gtk_downloads.hpp"

#include <glib/gstdio.h>

#include <memory>
#include <string>

#include "../../src/downloads.hpp"
#include "gtk_download_strip.hpp"
#include "gtk_handle.hpp"
#include "gtk_notifications.hpp"
#include "gtk_window.hpp"
#include "veskaro/shell/diagnostics.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* kTrackerKey = "veskaro-download";
constexpr const char* kFailedKey = "veskaro-download-failed";
constexpr const char* kGateKey = "veskaro-download-gate";
// A download folder the program makes is the user's alone.
constexpr int kDownloadFolderMode = 0700;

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
  (void)g_mkdir_with_parents(folder.c_str(), kDownloadFolderMode);
  return folder;
}

detail::AutomaticDownloadGate* gate_of(WebKitWebView* view) {
  return view == nullptr ? nullptr
                         : static_cast<detail::AutomaticDownloadGate*>(
                               g_object_get_data(G_OBJECT(view), kGateKey));
}

// Only touched on the event-loop thread.
std::optional<std::chrono::steady_clock::time_point> latest_press_time;

gboolean on_user_action(GtkWidget* view, GdkEvent* /*event*/, gpointer /*data*/) {
  const auto now = std::chrono::steady_clock::now();
  latest_press_time = now;
  if (auto* gate = gate_of(WEBKIT_WEB_VIEW(view))) {
    gate->user_acted(now);
  }
  return FALSE;  // the page still gets the event
}

void on_document_load(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
  if (event != WEBKIT_LOAD_COMMITTED) {
    return;
  }
  if (auto* gate = gate_of(view)) {
    gate->document_started();
  }
}

// Whether the download may go on; refused ones are cancelled before they have a file.
bool admit_download(WebKitDownload* download) {
  auto* gate = gate_of(webkit_download_get_web_view(download));
  if (gate == nullptr) {
    return true;
  }
  const auto verdict = gate->decide(detail::AutomaticDownloadGate::Clock::now());
  if (verdict == detail::DownloadGateVerdict::allow) {
    return true;
  }
  if (verdict == detail::DownloadGateVerdict::refuse_and_report) {
    std::string prefix(detail::DOWNLOAD_REFUSED_PREFIX);
    prefix.append(shorten_for_report(download_url(download)));
    report_failure(prefix, detail::DOWNLOAD_REFUSED_REASON);
  }
  webkit_download_cancel(download);
  return false;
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
  if (!admit_download(download)) {
    return;
  }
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

void watch_user_actions(WebKitWebView* view) {
  g_object_set_data_full(
      G_OBJECT(view), kGateKey, new detail::AutomaticDownloadGate(),
      +[](gpointer p) { delete static_cast<detail::AutomaticDownloadGate*>(p); });
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_user_action), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_user_action), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_document_load), nullptr);
}

std::optional<std::chrono::steady_clock::time_point> latest_user_action() {
  return latest_press_time;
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
