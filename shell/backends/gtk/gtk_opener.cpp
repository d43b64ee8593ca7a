// Opening addresses and revealing files through the desktop's default programs.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "gtk_backend.hpp"
#include "gtk_handle.hpp"
#include "gtk_notifications.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr int FILE_MANAGER_TIMEOUT_MS = 5000;
constexpr const char* FILE_MANAGER = "org.freedesktop.FileManager1";
constexpr const char* FILE_MANAGER_PATH = "/org/freedesktop/FileManager1";

Status launch_default_for_uri(const char* uri) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &raw) == FALSE) {
    const GErrorPtr error(raw);
    return Error{ErrorKind::platform, error ? error->message : "no program handles this address"};
  }
  return success();
}

// One background launch: the address, who hears the outcome, and the outcome once known.
struct BackgroundLaunch {
  std::string url;
  std::function<void(Status)> on_done;
  Status outcome = success();
};

// Runs on a GLib worker thread: finding the handler and starting it can take a while, and a
// page that asks for many addresses must not stall the window meanwhile.
void launch_on_worker(GTask* task, gpointer /*source*/, gpointer data, GCancellable* /*cancel*/) {
  auto* launch = static_cast<BackgroundLaunch*>(data);
  launch->outcome = launch_default_for_uri(launch->url.c_str());
  g_task_return_boolean(task, TRUE);
}

// Back on the event-loop thread, where the task was made.
void on_background_launch_done(GObject* /*source*/, GAsyncResult* result, gpointer /*data*/) {
  auto* launch = static_cast<BackgroundLaunch*>(g_task_get_task_data(G_TASK(result)));
  launch->on_done(std::move(launch->outcome));
}

// The freedesktop file-manager interface selects the item; not every desktop has it.
Status show_in_file_manager(const char* file_uri) {
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) {
    const GErrorPtr error(raw);
    return Error{ErrorKind::platform, error ? error->message : "no session bus"};
  }
  const char* uris[] = {file_uri, nullptr};
  const GVariantPtr reply(
      g_dbus_connection_call_sync(bus.get(), FILE_MANAGER, FILE_MANAGER_PATH, FILE_MANAGER,
                                  "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, FILE_MANAGER_TIMEOUT_MS, nullptr, &raw));
  if (!reply) {
    const GErrorPtr error(raw);
    return Error{ErrorKind::platform, error ? error->message : "the file manager did not answer"};
  }
  return success();
}

// Each step of revealing a finished download answers later on the event loop; the path travels
// with the calls, and a reveal that cannot be done at all becomes a notice naming the file.
std::string* take_path(gpointer data) {
  return static_cast<std::string*>(data);
}

void on_folder_launched(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::string> path(take_path(data));
  if (g_app_info_launch_default_for_uri_finish(result, nullptr) == FALSE) {
    notify_download_finished(*path);
  }
}

void open_folder_of_download(std::unique_ptr<std::string> path) {
  const GcharPtr folder(g_path_get_dirname(path->c_str()));
  const GcharPtr folder_uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (!folder_uri) {
    notify_download_finished(*path);
    return;
  }
  g_app_info_launch_default_for_uri_async(folder_uri.get(), nullptr, nullptr, on_folder_launched,
                                          path.release());
}

void on_items_shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> path(take_path(data));
  const GVariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  if (!reply) {
    open_folder_of_download(std::move(path));
  }
}

void on_bus_for_reveal(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> path(take_path(data));
  const GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, nullptr));
  const GcharPtr file_uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
  if (!bus || !file_uri) {
    open_folder_of_download(std::move(path));
    return;
  }
  const char* uris[] = {file_uri.get(), nullptr};
  g_dbus_connection_call(bus.get(), FILE_MANAGER, FILE_MANAGER_PATH, FILE_MANAGER, "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         FILE_MANAGER_TIMEOUT_MS, nullptr, on_items_shown, path.release());
}

}  // namespace

void GtkBackend::reveal_download(std::string path) {
  const GcharPtr absolute(g_canonicalize_filename(path.c_str(), nullptr));
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus_for_reveal, new std::string(absolute.get()));
}

Status GtkBackend::open_url(std::string_view url) {
  return launch_default_for_uri(std::string(url).c_str());
}

void GtkBackend::open_url_in_background(std::string url, std::function<void(Status)> on_done) {
  auto launch = std::make_unique<BackgroundLaunch>(
      BackgroundLaunch{.url = std::move(url), .on_done = std::move(on_done)});
  GObjectPtr<GTask> task(g_task_new(nullptr, nullptr, on_background_launch_done, nullptr));
  g_task_set_task_data(
      task.get(), launch.release(), +[](gpointer p) { delete static_cast<BackgroundLaunch*>(p); });
  g_task_run_in_thread(task.get(), launch_on_worker);
}

Status GtkBackend::reveal_item_in_dir(std::string_view path) {
  const GcharPtr absolute(g_canonicalize_filename(std::string(path).c_str(), nullptr));
  const GcharPtr file_uri(g_filename_to_uri(absolute.get(), nullptr, nullptr));
  if (!file_uri) {
    return Error{ErrorKind::invalid_argument, "the path cannot be made into a file address"};
  }
  if (show_in_file_manager(file_uri.get())) {
    return success();
  }
  const GcharPtr folder(g_path_get_dirname(absolute.get()));
  const GcharPtr folder_uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (!folder_uri) {
    return Error{ErrorKind::invalid_argument, "the folder cannot be made into a file address"};
  }
  return launch_default_for_uri(folder_uri.get());
}

}  // namespace veskaro::shell::gtk
